// The order of English text that AnsiCompareStr, AnsiCompareText and the sorted string lists use:
// the collation of the United States (through ICU, as QCollator orders texts on this system: letter
// case ignored unless asked for, accents next, punctuation not ignored). A long comparison reports
// its work to the run as it goes and ends as soon as the run stops, so a stop is heard within one
// call over texts of any length.
#pragma once

#include <QStringView>
#include <Qt>

class TScriptRun;

// <0, 0 or >0 as aLeft sorts before, with or after aRight. An empty text sorts first. Raises what
// the run's checks raise (EScriptAborted, "Out of memory"); without a run it only compares.
int ScriptCollate(QStringView aLeft, QStringView aRight, Qt::CaseSensitivity aCase, TScriptRun* aRun);
