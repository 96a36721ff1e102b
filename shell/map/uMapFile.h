// The map file: the visible picture (a BMP file with its header), the locations layer (a second BMP
// of the same size) and the property lines up to the end of the file, with nothing between them.
#pragma once

#include "uColorMap.h"

#include <QByteArray>
#include <QImage>
#include <QString>

struct TMapFile {
    QImage Visible;   // Format_RGB32
    QImage Locations; // Format_RGB32, compared pixel by pixel with key colours
    QString Properties;
};

// Reads the file; raises an Exception naming the file when it cannot be read or a part is damaged.
TMapFile ReadMapFile(const QString& aFileName);
// The same over the file's bytes; aFileName only names the file in messages.
TMapFile ParseMapFile(const QByteArray& aBytes, const QString& aFileName);

// Reads the property lines into aColorMap (parent map, then every id, range, hint and map line in
// that order) and returns the parent map: the first parent_map line's value, empty when none.
QString ParseMapProperties(const QString& aText, TColorMap& aColorMap);
