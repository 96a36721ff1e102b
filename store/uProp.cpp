/*
 * Implements the search-option property classes: creating one from its type number, taking typed
 * values, and reading and writing them as props of a store object. The value is always kept as
 * stored text in fValue. Shown text passes through the ModifiedValues lines both ways:
 * GetOriginalValueIfModified on input and ModifyStringValue on output. Pick lists and Booleans
 * keep the chosen option's index as their value. They save their options as "option" children of
 * one "options" object under the prop's object, and loading reads that same tree back.
 */
#include "uProp.h"

#include "uExceptions.h"
#include "uNumberText.h"
#include "uObjectsStorage.h"
#include "uTextUtils.h"

namespace {
// Turns a pick list's stored value into an index. A value that is not an integer raises the same
// message as an invalid integer input.
qint32 ReadIndex(const QString& aValue) {
    qint32 index = 0;
    if (!TryStrToInt32(aValue, index)) {
        throw Exception(InvalidIntegerMessage(aValue));
    }
    return index;
}
} // namespace

// ---- TProp ----

TProp::TProp(TPropEditStyle aEditStyle)
    : fEditStyle(aEditStyle) {}

// The number is stored in fPropType only after construction. The constructors do not see it, and
// TBooleanProp, which derives from TPickProp, still ends up with ptBoolean. An unknown number
// raises before any object is kept.
std::unique_ptr<TProp> TProp::CreateProp(int aPropType) {
    std::unique_ptr<TProp> prop;
    switch (aPropType) {
    case ptInteger:
        prop = std::make_unique<TIntegerProp>();
        break;
    case ptDouble:
        prop = std::make_unique<TDoubleProp>();
        break;
    case ptString:
        prop = std::make_unique<TStringProp>();
        break;
    case ptBoolean:
        prop = std::make_unique<TBooleanProp>();
        break;
    case ptPickList:
        prop = std::make_unique<TPickProp>();
        break;
    default:
        throw Exception(QStringLiteral("Invalid prop type: ") + QString::number(aPropType));
    }
    prop->fPropType = static_cast<TPropType>(aPropType);
    return prop;
}

std::unique_ptr<TProp> TProp::CreateProp(const QString& aCategory, const QString& aName,
                                         const QStringList& aModifiedValues, const QStringList& aPickList,
                                         int aPropType, const QString& aCaption) {
    auto prop = CreateProp(aPropType);
    prop->Load(aCategory, aName, aModifiedValues, aPickList, aCaption);
    return prop;
}

// Example for TBooleanProp: the TPickProp constructor runs this first, giving "0". The
// TBooleanProp constructor then runs it again, so both value and default end up as "1".
void TProp::InitialiseValue() {
    SetInitialValue();
    fDefaultValue = fValue;
}

// AbstractCall never returns, so the AsInteger, AsDouble and AsBoolean bodies below need no return
// statement.
void TProp::AbstractCall(const char* aOperation) const {
    throw Exception(QStringLiteral("%1 does not provide %2 (property \"%3\").")
                        .arg(ClassName(), QString::fromLatin1(aOperation), fName));
}

void TProp::SetInitialValue() {
    AbstractCall("SetInitialValue");
}

// The substitutes are appended, not replaced, so loading twice keeps both sets. The base class
// ignores aPickList.
void TProp::Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
                 const QStringList& aPickList, const QString& aCaption) {
    fCategory = aCategory;
    fName = aName;
    fCaption = aCaption;
    fModifiedValues.append(aModifiedValues);
}

void TProp::GetPickList(QStringList& aList) const {
    aList.clear();
}

// Order matters here. A blank input restores the default before any conversion, so it is accepted
// even for integer or pick-list props. Example: with the line "0=Any", typing "any" becomes "0"
// before ConvertValue sees it.
bool TProp::SetValue(const QString& aValue, QString& aErrorMessage) {
    const QString trimmed = TrimControls(aValue);
    if (trimmed.isEmpty()) {
        fValue = fDefaultValue;
        aErrorMessage.clear();
        return true;
    }
    const QString text = GetOriginalValueIfModified(trimmed);
    QString stored;
    // On refusal, fValue keeps its old value and aErrorMessage holds the reason from ConvertValue.
    if (!ConvertValue(text, stored, aErrorMessage)) {
        return false;
    }
    fValue = stored;
    aErrorMessage.clear();
    return true;
}

// The base rule, used by TStringProp, accepts any text unchanged.
bool TProp::ConvertValue(const QString& aText, QString& aStoredValue, QString& /*aErrorMessage*/) const {
    aStoredValue = aText;
    return true;
}

QString TProp::AsString() const {
    return ModifyStringValue(fValue);
}

qint32 TProp::AsInteger() const {
    AbstractCall("AsInteger");
}

double TProp::AsDouble() const {
    AbstractCall("AsDouble");
}

bool TProp::AsBoolean() const {
    AbstractCall("AsBoolean");
}

// Matches on the shown side of each "stored=shown" line, ignoring case, and returns the stored
// side. The first matching line wins.
QString TProp::GetOriginalValueIfModified(const QString& aText) const {
    for (const QString& line : fModifiedValues) {
        if (LineValue(line).compare(aText, Qt::CaseInsensitive) == 0) {
            return LineName(line);
        }
    }
    return aText;
}

// The opposite direction from GetOriginalValueIfModified: it finds the line whose stored side is
// aText and answers its shown side.
QString TProp::ModifyStringValue(const QString& aText) const {
    const qsizetype index = IndexOfLineName(fModifiedValues, aText);
    return index < 0 ? aText : LineValue(fModifiedValues.at(index));
}

// ---- TIntegerProp ----

TIntegerProp::TIntegerProp()
    : TProp(TPropEditStyle::esEllipsis) {
    InitialiseValue();
}

void TIntegerProp::SetInitialValue() {
    fValue = QStringLiteral("0");
}

qint32 TIntegerProp::AsInteger() const {
    qint32 value = 0;
    if (!TryStrToInt32(fValue, value)) {
        throw Exception(InvalidIntegerMessage(fValue));
    }
    return value;
}

// Re-formats the accepted number with QString::number, so whatever form TryStrToInt32 accepted, a
// plain decimal is stored.
bool TIntegerProp::ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const {
    qint32 value = 0;
    if (!TryStrToInt32(aText, value)) {
        aErrorMessage = InvalidIntegerMessage(aText);
        return false;
    }
    aStoredValue = QString::number(value);
    return true;
}

// ---- TDoubleProp ----

TDoubleProp::TDoubleProp()
    : TProp(TPropEditStyle::esEllipsis) {
    InitialiseValue();
}

void TDoubleProp::SetInitialValue() {
    fValue = QStringLiteral("0");
}

// Rounds through AsDouble, so a value that does not parse raises the float message rather than the
// integer one.
qint32 TDoubleProp::AsInteger() const {
    return RoundHalfEven32(AsDouble());
}

double TDoubleProp::AsDouble() const {
    double value = 0;
    if (!TryStrToFloatEither(fValue, value)) {
        throw Exception(InvalidFloatMessage(fValue));
    }
    return value;
}

// The value is stored in StoreFloatToStr's format, which AsDouble reads back later.
bool TDoubleProp::ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const {
    double value = 0;
    if (!TryStrToFloatEither(aText, value)) {
        aErrorMessage = InvalidFloatMessage(aText);
        return false;
    }
    aStoredValue = StoreFloatToStr(value);
    return true;
}

// ---- TStringProp ----

TStringProp::TStringProp()
    : TProp(TPropEditStyle::esEllipsis) {
    InitialiseValue();
}

void TStringProp::SetInitialValue() {
    fValue.clear();
}

// ---- TPickProp ----

TPickProp::TPickProp()
    : TProp(TPropEditStyle::esPickList) {
    InitialiseValue();
}

void TPickProp::SetInitialValue() {
    fValue = QStringLiteral("0");
}

// Lines without "=" get one added, so LineName and LineValue read every option as a name=value
// pair. Example: "Red" is stored as "Red=".
void TPickProp::AddOption(const QString& aLine) {
    fOptions.append(aLine.contains(QLatin1Char('=')) ? aLine : aLine + QLatin1Char('='));
}

void TPickProp::Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
                     const QStringList& aPickList, const QString& aCaption) {
    TProp::Load(aCategory, aName, aModifiedValues, aPickList, aCaption);
    for (const QString& line : aPickList) {
        AddOption(line);
    }
}

// fValue is left untouched. An index that falls past the end of the new list raises only when it
// is read, in ChosenIndex.
void TPickProp::SetOptions(const QStringList& aPickList) {
    fOptions.clear();
    for (const QString& line : aPickList) {
        AddOption(line);
    }
}

// Shows each option's name, or the whole line when the name is empty. That text is then passed
// through the substitutes. Example: the option "Red=1" together with the substitute "Red=Crimson"
// offers "Crimson".
void TPickProp::GetPickList(QStringList& aList) const {
    aList = fOptions;
    for (QString& line : aList) {
        const QString name = LineName(line);
        if (!name.isEmpty()) {
            line = name;
        }
        line = ModifyStringValue(line);
    }
}

// fValue comes from ReadIndex, so a non-numeric value raises too. The negative case uses the
// caller's message, so AsString and InternalValue can be told apart.
qsizetype TPickProp::ChosenIndex(const QString& aNegativeMessage) const {
    const qint32 index = ReadIndex(fValue);
    if (index < 0) {
        throw Exception(aNegativeMessage);
    }
    if (index >= fOptions.size()) {
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return index;
}

QString TPickProp::AsString() const {
    return ModifyStringValue(
        LineName(fOptions.at(ChosenIndex(QStringLiteral("Picklist AsString not found.")))));
}

QString TPickProp::InternalValue() const {
    return LineValue(fOptions.at(ChosenIndex(QStringLiteral("Picklist InternalValue not found."))));
}

// The stored value is the position of the matching option in the list, not its name or its
// internal value.
bool TPickProp::ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const {
    qsizetype index = IndexOfLineName(fOptions, aText);
    if (index < 0) {
        // The typed or chosen text has lost its blanks at the ends, while some sites' names end in a
        // blank ("Black "): such a name still matches its trimmed form.
        for (qsizetype i = 0; i < fOptions.size(); ++i) {
            if (LineName(fOptions.at(i)).trimmed().compare(aText, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        aErrorMessage = QStringLiteral("\"%1\" is not a value from the drop-down list.").arg(aText);
        return false;
    }
    // Example: options "Red=1" and "Blue=2", typing "blue" stores "1", the index of Blue.
    aStoredValue = QString::number(index);
    return true;
}

// ---- TBooleanProp ----

TBooleanProp::TBooleanProp() {
    InitialiseValue();
}

void TBooleanProp::SetInitialValue() {
    fValue = QStringLiteral("1");
}

void TBooleanProp::Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
                        const QStringList& aPickList, const QString& aCaption) {
    // With no list of its own the options become "yes=" and "no=". The initial value "1" therefore
    // selects "no".
    if (aPickList.isEmpty()) {
        TPickProp::Load(aCategory, aName, aModifiedValues, {QStringLiteral("yes"), QStringLiteral("no")},
                        aCaption);
    } else {
        TPickProp::Load(aCategory, aName, aModifiedValues, aPickList, aCaption);
    }
}

// Reads the chosen option's name, not its internal value. After the replacements, a name that is
// still neither "true" nor "false" is tried as a number, with zero meaning false.
bool TBooleanProp::AsBoolean() const {
    QString text = LineName(fOptions.at(ChosenIndex(QStringLiteral("Picklist AsString not found."))));
    text.replace(QStringLiteral("no"), QStringLiteral("false"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("yes"), QStringLiteral("true"), Qt::CaseInsensitive);
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    double number = 0;
    if (TryStrToFloatEither(text, number)) {
        return number != 0;
    }
    throw Exception(QStringLiteral("\"%1\" is not a valid boolean value.").arg(text));
}

// ---- Stored form ----

namespace {
const QString kOptionsType = QStringLiteral("options");
const QString kOptionType = QStringLiteral("option");
} // namespace

// Missing props come back as empty texts. fModifiedValues is replaced here, unlike the append done
// by the definition Load. prop_type is written by SaveToDB but not read here.
void TProp::Load(TObjectsStorage& aStorage, int aObjectId) {
    fName = aStorage.GetObjectPropText(aObjectId, QStringLiteral("name"));
    fCaption = aStorage.GetObjectPropText(aObjectId, QStringLiteral("caption"));
    fValue = aStorage.GetObjectPropText(aObjectId, QStringLiteral("value"));
    fModifiedValues =
        SplitTextLines(aStorage.GetObjectPropText(aObjectId, QStringLiteral("modified_values")));
    fCategory = aStorage.GetObjectPropText(aObjectId, QStringLiteral("category"));
}

void TProp::SaveToDB(TObjectsStorage& aStorage, int aObjectId) const {
    aStorage.SetObjectProp(aObjectId, QStringLiteral("name"), fName);
    aStorage.SetObjectProp(aObjectId, QStringLiteral("caption"), fCaption);
    aStorage.SetObjectProp(aObjectId, QStringLiteral("value"), fValue);
    aStorage.SetObjectProp(aObjectId, QStringLiteral("prop_type"), static_cast<qint32>(fPropType));
    aStorage.SetObjectProp(aObjectId, QStringLiteral("modified_values"), JoinTextLines(fModifiedValues));
    aStorage.SetObjectProp(aObjectId, QStringLiteral("category"), fCategory);
}

void TPickProp::Load(TObjectsStorage& aStorage, int aObjectId) {
    TProp::Load(aStorage, aObjectId);
    // A stored pick list always has its "options" object; without one it has no options.
    const TDBObjectPtr options = aStorage.GetObject(kOptionsType, aObjectId);
    if (!options) {
        return;
    }
    for (const TDBObjectPtr& option : aStorage.GetObjects(kOptionType, options->ID())) {
        AddOption(option->Data());
    }
}

void TPickProp::SaveToDB(TObjectsStorage& aStorage, int aObjectId) const {
    TProp::SaveToDB(aStorage, aObjectId);
    // With aAddIfTypeExists false, the existing "options" object under this prop is reused. All
    // its children are then deleted recursively before the current options are added again.
    const qint32 optionsId = aStorage.AddObject(kOptionsType, aObjectId, QString(), false);
    aStorage.DeleteObjects(QString(), optionsId, true);
    for (const QString& line : fOptions) {
        // The options are added in list order. GetObjects returns them in ascending id order, so
        // Load rebuilds the same sequence and the stored indexes keep pointing at the same
        // options.
        aStorage.AddObject(kOptionType, optionsId, line, true);
    }
}

void TBooleanProp::Load(TObjectsStorage& aStorage, int aObjectId) {
    TPickProp::Load(aStorage, aObjectId);
    // Stored without options (which saving never does), it keeps the yes/no pair of its definition.
    if (fOptions.isEmpty()) {
        AddOption(QStringLiteral("yes"));
        AddOption(QStringLiteral("no"));
    }
}
