// Reading proxies from a delimited text file: one proxy per line, eight fields (enabled, type, host,
// port, user name, password, use for searching, use for e-mailing) split at a separator that is
// matched literally.
#pragma once

#include "uProxy.h"

#include <QString>
#include <functional>

// Called after each line with the proxies read so far and the number of lines.
using TProxiesImportProgress = std::function<void(int aRead, int aLines)>;

// The proxies of aText (every single and double quote removed first). Raises at the first line that
// does not fit, naming its line number; nothing is returned then.
TProxyList ParseProxiesText(const QString& aText, const QString& aSeparator,
                            const TProxiesImportProgress& aProgress = {});
// The same over a file read as UTF-8.
TProxyList ReadProxiesFile(const QString& aFileName, const QString& aSeparator,
                           const TProxiesImportProgress& aProgress = {});
