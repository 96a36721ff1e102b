// The types of search options, shared by the option definitions file and the property classes.
#pragma once

#include <QString>

// Stored as its number ("prop_type"); keep the order. No property class exists for ptComplex.
enum TPropType : int {
    ptInteger = 0,
    ptDouble = 1,
    ptString = 2,
    ptBoolean = 3,
    ptPickList = 4,
    ptComplex = 5
};

// The type named by its identifier ("ptInteger" ... "ptComplex"), compared ignoring case; -1 for
// any other text, which no property class accepts.
int PropTypeFromName(const QString& aName);
