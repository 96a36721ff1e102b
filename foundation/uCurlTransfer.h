// One transfer of an easy handle, as curl_easy_perform runs it, but with its progress function
// asked about ten times a second also while no data comes: easy perform then asks it only about
// once a second, and a caller that stops (a cancelled export, a stopped search, the program's end)
// would wait that long.
#pragma once

#include <curl/curl.h>

// The transfer's result, as curl_easy_perform gives it.
CURLcode PerformTransfer(CURL* aHandle);
