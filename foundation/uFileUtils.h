// Whole-file text reading and writing as the program's data files need it, and folder deletion.
#pragma once

#include <QByteArray>
#include <QString>

// The file's lines joined with CR LF after every line. A byte-order mark (UTF-8, UTF-16 LE or BE)
// decides the encoding; without one the text is UTF-8, or Latin-1 when the bytes are not valid
// UTF-8, so no byte is lost. Raises Exception when the file cannot be read.
QString LoadStringFromFile(const QString& aFileName);
// The same text with its line breaks as the file has them (read and decoded once, nothing split).
QString LoadTextFromFile(const QString& aFileName);
// A file's bytes decoded as LoadTextFromFile decodes them (for a caller that reads the bytes itself).
QString DecodeFileText(const QByteArray& aBytes);
// Writes the text's lines, each ending in CR LF, as UTF-8 without a byte-order mark. The file is
// replaced only once the whole text is written. Raises Exception when it cannot be written.
void SaveStringToFile(const QString& aText, const QString& aFileName);
// Deletes the folder and everything in it, following no symbolic links; true on success, false on
// any failure (also when there is no such folder). Refuses an empty path and the root folder.
bool DeleteFolderWithContents(const QString& aFolder);
