// Typed, named search options: the property classes that a search's property container holds,
// with their value rules, their display substitutes and their stored form.
#pragma once

#include "uNameValueList.h"
#include "uPropType.h"

#include <QString>
#include <QStringList>
#include <memory>

class TObjectsStorage;

// How the editor offers a value: a plain cell, a cell with a button that opens a text editor, or a
// drop-down list.
enum class TPropEditStyle { esSimple, esEllipsis, esPickList };

// Base of the property classes. A property is made by CreateProp, which picks the class for a type.
// Operations that a class does not provide (AsInteger of a text, for example) raise an Exception
// naming the class and the operation.
class TProp {
public:
    virtual ~TProp() = default;
    TProp(const TProp&) = delete;
    TProp& operator=(const TProp&) = delete;

    // The class for aPropType; raises "Invalid prop type: " and the number for any other value.
    static std::unique_ptr<TProp> CreateProp(int aPropType);
    // The same, then loaded from its definition.
    static std::unique_ptr<TProp> CreateProp(const QString& aCategory, const QString& aName,
                                             const QStringList& aModifiedValues, const QStringList& aPickList,
                                             int aPropType, const QString& aCaption);

    virtual void SetInitialValue();
    // From a definition: category, name and caption, then the display substitutes (stored=shown
    // lines) appended in order; pick lists then append their options.
    virtual void Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
                      const QStringList& aPickList, const QString& aCaption);
    // From the store: the props of the "prop" object aObjectId (its type is read by the container).
    virtual void Load(TObjectsStorage& aStorage, int aObjectId);
    // Writes the props of the "prop" object aObjectId, in the stored order.
    virtual void SaveToDB(TObjectsStorage& aStorage, int aObjectId) const;
    // The texts a drop-down offers; empty for the classes without one.
    virtual void GetPickList(QStringList& aList) const;
    // Takes a typed text: an empty one (after trimming blanks) restores the default value; a shown
    // text is first turned back into its stored value; then the class's own rule decides. Answers
    // whether the value was taken; a refused value leaves the old one and gives the reason.
    virtual bool SetValue(const QString& aValue, QString& aErrorMessage);
    // The shown form of the value.
    virtual QString AsString() const;
    virtual qint32 AsInteger() const;
    virtual double AsDouble() const;
    virtual bool AsBoolean() const;

    QString ToString() const { return AsString(); }

    // The stored value whose shown text equals aText (ignoring case), or aText itself.
    QString GetOriginalValueIfModified(const QString& aText) const;
    // The shown text of a stored value, or the value itself when it has no substitute.
    QString ModifyStringValue(const QString& aText) const;

    const QString& Name() const { return fName; }
    const QString& Caption() const { return fCaption; }
    const QString& Value() const { return fValue; }
    const QString& DefaultValue() const { return fDefaultValue; }
    const QStringList& ModifiedValues() const { return fModifiedValues; }
    const QString& Category() const { return fCategory; }
    TPropType PropType() const { return fPropType; }
    TPropEditStyle EditStyle() const { return fEditStyle; }

    // The class's own name, for messages.
    virtual QString ClassName() const = 0;

protected:
    explicit TProp(TPropEditStyle aEditStyle);
    // Runs this class's SetInitialValue and makes its result the default value. Each class calls it
    // from its own constructor, so the most derived initial value wins.
    void InitialiseValue();
    // The class's rule for a trimmed, non-empty text already turned back from its shown form:
    // answers whether it is taken and, when it is, the value to store.
    virtual bool ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const;
    [[noreturn]] void AbstractCall(const char* aOperation) const;

    QString fName;
    QString fCaption;
    QString fValue;
    QString fDefaultValue;
    QStringList fModifiedValues;
    QString fCategory;
    TPropType fPropType = ptString;
    TPropEditStyle fEditStyle;

    friend class TPropertyContainer;
};

class TIntegerProp : public TProp {
public:
    TIntegerProp();
    void SetInitialValue() override;
    qint32 AsInteger() const override;
    QString ClassName() const override { return QStringLiteral("TIntegerProp"); }

protected:
    bool ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const override;
};

class TDoubleProp : public TProp {
public:
    TDoubleProp();
    void SetInitialValue() override;
    // The value rounded to the nearest integer, halves to even.
    qint32 AsInteger() const override;
    double AsDouble() const override;
    QString ClassName() const override { return QStringLiteral("TDoubleProp"); }

protected:
    bool ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const override;
};

class TStringProp : public TProp {
public:
    TStringProp();
    void SetInitialValue() override;
    QString ClassName() const override { return QStringLiteral("TStringProp"); }
};

// A choice from a list of options (name=internal value lines); the value is the chosen line's index.
class TPickProp : public TProp {
public:
    TPickProp();
    void SetInitialValue() override;
    void Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
              const QStringList& aPickList, const QString& aCaption) override;
    void Load(TObjectsStorage& aStorage, int aObjectId) override;
    void SaveToDB(TObjectsStorage& aStorage, int aObjectId) const override;
    void GetPickList(QStringList& aList) const override;
    QString AsString() const override;
    QString ClassName() const override { return QStringLiteral("TPickProp"); }
    // Replaces the options (lists that depend on another option's choice); the chosen index stays.
    void SetOptions(const QStringList& aPickList);

    // The internal value (the text after "=") of the chosen option.
    QString InternalValue() const;
    const QStringList& Options() const { return fOptions; }

protected:
    bool ConvertValue(const QString& aText, QString& aStoredValue, QString& aErrorMessage) const override;
    // Appends an option line, with "=" added when it has none.
    void AddOption(const QString& aLine);
    // The chosen index; raises aNegativeMessage when negative and the list's index error past the end.
    qsizetype ChosenIndex(const QString& aNegativeMessage) const;

    QStringList fOptions;
};

// A yes/no choice; without options of its own it offers "yes" and "no", and starts at "no".
class TBooleanProp : public TPickProp {
public:
    TBooleanProp();
    void SetInitialValue() override;
    void Load(const QString& aCategory, const QString& aName, const QStringList& aModifiedValues,
              const QStringList& aPickList, const QString& aCaption) override;
    void Load(TObjectsStorage& aStorage, int aObjectId) override;
    // The chosen option's name with "no" read as false and "yes" as true (any case).
    bool AsBoolean() const override;
    QString ClassName() const override { return QStringLiteral("TBooleanProp"); }
};
