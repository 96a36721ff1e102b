/*
 * Turns the text of a Pascal-style script, or of one standalone routine header, property header,
 * type section or type, into AST structures by recursive descent over a token vector that
 * ScriptTokenize builds up front. Each public entry point builds a fresh TParser and calls one
 * top-level method. The private methods advance a shared cursor through the tokens and return
 * owned AST nodes. Every syntax error throws EScriptCompileError with one message at the offending
 * position, so a failed parse never returns a result. Two counters shared across the recursion,
 * nesting depth and open operator or postfix links, bound how deep the produced trees get. A
 * stack-limit check is added only for whole programs.
 */
#include "uScriptParser.h"

#include "uScriptStack.h"

#include <optional>

namespace {

// Holds the token vector, the cursor and the depth counters for one parse. Each public function
// below makes one instance and calls exactly one of Program, HeaderOnly, PropertyOnly, TypesOnly
// or TypeOnly on it.
class TParser {
public:
    // aGuardStack for a script's text: the host's own declarations are short and fixed, and must
    // parse on any thread.
    explicit TParser(const QString& aSource, bool aGuardStack = false)
        : fTokens(ScriptTokenize(aSource)) {
        if (aGuardStack) {
            fStack.emplace();
        }
    }

    // Parses a whole program: an optional "program Name;" header and "uses A, B;" clause, whose
    // names are checked to be identifiers and then discarded. Then any mix of const, type and var
    // sections and routines in any order, then the main begin...end block and a closing '.'.
    // Declarations go into one list in source order, so a section may follow a routine. Tokens
    // after the final '.' are not checked here.
    TAstProgram Program() {
        TAstProgram program;
        if (Accept(TTok::KwProgram)) {
            ExpectIdent();
            Expect(TTok::Semicolon);
        }
        if (Accept(TTok::KwUses)) {
            do {
                ExpectIdent();
            } while (Accept(TTok::Comma));
            Expect(TTok::Semicolon);
        }
        for (;;) {
            // A section keyword keeps the loop going; DeclSection consumes the keyword and every
            // declaration under it, stopping at the first token that is not an identifier.
            if (Is(TTok::KwConst) || Is(TTok::KwType) || Is(TTok::KwVar)) {
                DeclSection(program.Decls);
            } else if (Is(TTok::KwProcedure) || Is(TTok::KwFunction)) {
                TAstDecl decl;
                decl.Kind = TAstDeclKind::Routine;
                decl.Pos = Cur().Pos;
                // Routine parses both the header and the body (or the forward marker), so the name
                // is only known after it returns and is copied into the declaration here.
                decl.Routine = Routine();
                decl.Name = decl.Routine->Header.Name;
                program.Decls.push_back(std::move(decl));
            } else {
                break;
            }
        }
        // Anything other than 'begin' after the declarations, including end of input, is reported
        // by Compound's Expect.
        program.Main = Compound();
        Expect(TTok::Dot);
        return program;
    }

    // Parses one host-side routine declaration such as "constructor Create(aName: string);".
    // Unlike script routines, the header may be a constructor, the trailing ';' is optional and
    // nothing may follow it.
    TAstRoutineHeader HeaderOnly() {
        TAstRoutineHeader header = RoutineHeader(true);
        Accept(TTok::Semicolon);
        ExpectEnd();
        return header;
    }

    // Parses a host property declaration of the form "property Items[aIndex: Integer]: string;
    // default;". 'property' and 'default' are matched as case-insensitive identifier text, not as
    // keyword tokens. The bracketed index parameters use the same grammar as routine parameters,
    // and both semicolons are optional.
    TAstPropertyHeader PropertyOnly() {
        TAstPropertyHeader header;
        if (!(Is(TTok::Ident) && Cur().Text.compare(QStringLiteral("property"), Qt::CaseInsensitive) == 0)) {
            Fail(QStringLiteral("'PROPERTY' expected but %1 found").arg(TokenDisplay(Cur())));
        }
        Next();
        // Pos records the property name, not the word 'property', since Next has already moved
        // past it.
        header.Pos = Cur().Pos;
        header.Name = ExpectIdent();
        // ParamGroups with ']' as closer also accepts "[]", leaving Params empty.
        if (Accept(TTok::LBracket)) {
            ParamGroups(header.Params, TTok::RBracket);
        }
        Expect(TTok::Colon);
        header.Type = Type();
        Accept(TTok::Semicolon);
        if (IsWord(QStringLiteral("default"))) {
            Next();
            header.IsDefault = true;
            Accept(TTok::Semicolon);
        }
        ExpectEnd();
        return header;
    }

    // Parses a host-supplied type section. The leading 'type' is optional, so "TPoint = record X,
    // Y: Integer end;" alone is accepted too, and the loop stops at the first token that is not an
    // identifier.
    std::vector<TAstDecl> TypesOnly() {
        std::vector<TAstDecl> decls;
        Accept(TTok::KwType);
        while (Is(TTok::Ident)) {
            decls.push_back(TypeDecl());
        }
        ExpectEnd();
        return decls;
    }

    // Parses a single type expression, e.g. "array of Integer" or "1..10", optionally ended by
    // ';', with nothing allowed after it.
    TAstTypePtr TypeOnly() {
        TAstTypePtr type = Type();
        Accept(TTok::Semicolon);
        ExpectEnd();
        return type;
    }

private:
    // Deeper nesting than any real script needs would only exhaust the stack of the parser, the
    // compiler and the evaluator, which all recurse over it.
    static constexpr int kMaxNesting = 256;
    // A chain of operators ("1 + 1 + ... + 1") or of postfixes ("a.b.c", "f()()") is a tree one level
    // deeper per link that the same passes recurse over, so the links of every chain still open are
    // limited too; far more than any real expression holds.
    static constexpr int kMaxChainLinks = 1024;

    // Built once by the constructor. Next never moves the cursor past the last element and Peek
    // clamps to it, so looking ahead at the end keeps returning that final token instead of going
    // out of range.
    std::vector<TToken> fTokens;
    // Index of the current token; only InitialValue ever moves it backwards, to re-parse after
    // looking ahead.
    size_t fIndex = 0;
    // From where the parse of a script starts: what nests is parsed by recursion, which a small
    // stack may not hold even within the nesting limit.
    std::optional<TScriptStackLimit> fStack;
    // Number of TNest guards currently alive, i.e. the depth of guarded recursion through Type,
    // Statement, Expression and Factor.
    int fNesting = 0;
    // Sum of the links added by every TChain still alive. A chain's links stay counted while its
    // later operands are parsed, so a long chain inside another chain's operand counts against the
    // same limit.
    int fChainLinks = 0;

    // Counts the links one chain adds while it is being built; they are given back when the chain
    // is complete (it then stands as one operand of what encloses it).
    class TChain {
    public:
        // LeftAssociative constructs one after its first operand and Postfix before its first
        // suffix, so only the chain being extended and those enclosing it are counted. For "a + b
        // + c" two links are added, and the destructor subtracts both when LeftAssociative
        // returns.
        explicit TChain(TParser& aParser)
            : fParser(aParser) {}
        // Also runs while a Fail exception unwinds, so the counter is given back on every exit
        // path.
        ~TChain() { fParser.fChainLinks -= fLinks; }
        TChain(const TChain&) = delete;
        TChain& operator=(const TChain&) = delete;
        void AddLink() {
            ++fLinks;
            // The 1025th link fails: with no other chain open, 1024 '+' operators in one sum pass
            // and 1025 do not.
            if (++fParser.fChainLinks > kMaxChainLinks) {
                fParser.Fail(QStringLiteral("Expression is too long"));
            }
        }

    private:
        TParser& fParser;
        int fLinks = 0;
    };

    class TNest {
    public:
        // Guards one level of recursion: it refuses a 257th level, checks the stack limit when one
        // exists, and the destructor gives the level back on every exit. Expression and Factor
        // each take a level, so a bare expression inside k parentheses uses 2(k + 1) levels.
        // "(((x)))" uses 8, so 127 parentheses pass and 128 fail.
        explicit TNest(TParser& aParser)
            : fParser(aParser) {
            // The checks come before the increment. A failing constructor therefore leaves
            // fNesting unchanged, and since the object was never built, its destructor does not
            // run.
            if (fParser.fNesting >= kMaxNesting) {
                fParser.Fail(QStringLiteral("Expressions or statements are nested too deeply"));
            }
            if (fParser.fStack && fParser.fStack->Exceeded()) {
                fParser.Fail(QStringLiteral("Stack overflow"));
            }
            ++fParser.fNesting;
        }
        ~TNest() { --fParser.fNesting; }
        TNest(const TNest&) = delete;
        TNest& operator=(const TNest&) = delete;

    private:
        TParser& fParser;
    };

    // Relies on the cursor only being advanced while another token follows, which keeps fIndex
    // inside the vector.
    const TToken& Cur() const { return fTokens[fIndex]; }
    const TToken& Peek(size_t aAhead = 1) const {
        return fTokens[std::min(fIndex + aAhead, fTokens.size() - 1)];
    }
    bool Is(TTok aKind) const { return Cur().Kind == aKind; }
    bool IsWord(const QString& aWord) const {
        return Is(TTok::Ident) && Cur().Text.compare(aWord, Qt::CaseInsensitive) == 0;
    }
    // Stops on the last token rather than running off the end; callers detect end of input by that
    // token being Eof.
    void Next() {
        if (fIndex + 1 < fTokens.size()) {
            ++fIndex;
        }
    }
    // Consumes the current token only when it matches, so optional syntax can be written as a
    // single condition.
    bool Accept(TTok aKind) {
        if (Is(aKind)) {
            Next();
            return true;
        }
        return false;
    }

    // Both report through the exception and never return, which is why callers such as Factor's
    // default branch need no return after them.
    [[noreturn]] void Fail(const QString& aText) const { FailAt(Cur().Pos, aText); }
    [[noreturn]] void FailAt(const TScriptPos& aPos, const QString& aText) const {
        throw EScriptCompileError({TScriptMessage{aPos, aText}});
    }

    void Expect(TTok aKind) {
        if (!Accept(aKind)) {
            Fail(
                QStringLiteral("%1 expected but %2 found").arg(TokenKindDisplay(aKind), TokenDisplay(Cur())));
        }
    }
    // Returns the identifier as written; names are not case-folded here, although word checks such
    // as IsWord compare case-insensitively.
    QString ExpectIdent() {
        if (!Is(TTok::Ident)) {
            Fail(QStringLiteral("Identifier expected but %1 found").arg(TokenDisplay(Cur())));
        }
        const QString name = Cur().Text;
        Next();
        return name;
    }
    // Used by the single-declaration entry points, which must consume their whole input.
    void ExpectEnd() {
        if (!Is(TTok::Eof)) {
            Fail(QStringLiteral("End of declaration expected but %1 found").arg(TokenDisplay(Cur())));
        }
    }

    // ---- declarations ----

    void DeclSection(std::vector<TAstDecl>& aDecls) {
        // A section keyword introduces as many declarations as follow it, each starting with an
        // identifier. E.g. "const Max = 10; Name: string = 'x';" yields two Const declarations,
        // the second one typed.
        if (Accept(TTok::KwConst)) {
            while (Is(TTok::Ident)) {
                TAstDecl decl;
                decl.Kind = TAstDeclKind::Const;
                decl.Pos = Cur().Pos;
                decl.Name = ExpectIdent();
                if (Accept(TTok::Colon)) {
                    decl.Type = Type();
                }
                Expect(TTok::Equal);
                decl.Value = InitialValue();
                Expect(TTok::Semicolon);
                aDecls.push_back(std::move(decl));
            }
        } else if (Accept(TTok::KwType)) {
            while (Is(TTok::Ident)) {
                aDecls.push_back(TypeDecl());
            }
        } else if (Accept(TTok::KwVar)) {
            // "var a, b: Integer;" produces two Var declarations. An initializer is allowed only
            // with a single name, so "var a, b: Integer = 0;" fails.
            while (Is(TTok::Ident)) {
                std::vector<std::pair<QString, TScriptPos>> names;
                do {
                    const TScriptPos pos = Cur().Pos;
                    names.emplace_back(ExpectIdent(), pos);
                } while (Accept(TTok::Comma));
                Expect(TTok::Colon);
                const TAstTypePtr type = Type();
                std::shared_ptr<TAstExpr> init;
                if (Accept(TTok::Equal)) {
                    if (names.size() > 1) {
                        Fail(QStringLiteral("Cannot initialize multiple variables"));
                    }
                    init = InitialValue();
                }
                Expect(TTok::Semicolon);
                // Every declaration from one group points at the same type and value objects
                // through shared pointers rather than separate copies.
                for (auto& [name, pos] : names) {
                    TAstDecl decl;
                    decl.Kind = TAstDeclKind::Var;
                    decl.Name = name;
                    decl.Pos = pos;
                    decl.Type = type;
                    decl.Value = init;
                    aDecls.push_back(std::move(decl));
                }
            }
        }
    }

    // Parses "Name = type;" for both type sections and TypesOnly; the position is the name's.
    TAstDecl TypeDecl() {
        TAstDecl decl;
        decl.Kind = TAstDeclKind::Type;
        decl.Pos = Cur().Pos;
        decl.Name = ExpectIdent();
        Expect(TTok::Equal);
        decl.Type = Type();
        Expect(TTok::Semicolon);
        return decl;
    }

    // A constant's or an initialised variable's value: an expression, or "(a, b, c)" for arrays.
    std::shared_ptr<TAstExpr> InitialValue() {
        // A '(' may open an array literal or an ordinary parenthesised expression, so the inner
        // value is parsed first to see whether a comma follows. "(1, 2, 3)" yields an ArrayLit of
        // three elements. In "((1, 2), (3, 4))" the elements are themselves ArrayLits.
        if (Is(TTok::LParen)) {
            const size_t start = fIndex;
            const TScriptPos pos = Cur().Pos;
            Next();
            auto first = InitialValue();
            if (Is(TTok::Comma)) {
                auto list = std::make_shared<TAstExpr>();
                list->Kind = TAstExprKind::ArrayLit;
                list->Pos = pos;
                list->Args.push_back(CloneShared(first));
                while (Accept(TTok::Comma)) {
                    list->Args.push_back(CloneShared(InitialValue()));
                }
                Expect(TTok::RParen);
                return list;
            }
            // No comma: for "(1 + 2) * 3" the first pass stopped at ')' after "1 + 2". The cursor
            // returns to the '(' and the whole text is parsed again as one expression, and the
            // first result is dropped.
            fIndex = start; // a parenthesised expression
        }
        // Expression returns a unique pointer; it is released into a shared pointer because
        // declarations hold their value that way.
        return std::shared_ptr<TAstExpr>(Expression().release());
    }

    static TAstExprPtr CloneShared(const std::shared_ptr<TAstExpr>& aExpr) {
        // Elements of an array literal are only ever parsed here, so moving them out is safe.
        return std::make_unique<TAstExpr>(std::move(*aExpr));
    }

    TAstTypePtr Type() {
        const TNest nest(*this);
        auto type = std::make_shared<TAstType>();
        type->Pos = Cur().Pos;
        // An identifier followed by '..' starts a subrange of named constants, such as
        // "clRed..clBlue", so it must not be taken as a type name.
        if (Is(TTok::Ident) && Peek().Kind != TTok::DotDot) {
            type->Kind = TAstTypeKind::Named;
            type->Name = ExpectIdent();
            if (type->Name.compare(QStringLiteral("string"), Qt::CaseInsensitive) == 0 &&
                Accept(TTok::LBracket)) {
                // The length is parsed only to consume it; the expression is discarded and the
                // result stays a plain Named type.
                Expression(); // "string[20]" is a plain string here
                Expect(TTok::RBracket);
            }
            return type;
        }
        // "(Red, Green, Blue)" declares an enum; each name keeps its own position.
        if (Accept(TTok::LParen)) {
            type->Kind = TAstTypeKind::Enum;
            do {
                const TScriptPos pos = Cur().Pos;
                type->EnumNames.emplace_back(ExpectIdent(), pos);
            } while (Accept(TTok::Comma));
            Expect(TTok::RParen);
            return type;
        }
        if (Accept(TTok::KwSet)) {
            type->Kind = TAstTypeKind::Set;
            Expect(TTok::KwOf);
            type->Element = Type();
            return type;
        }
        // "array[1..10, Boolean] of T" gives a StaticArray whose dimensions are each parsed as a
        // type (a subrange or a named type). "array of const" is ArrayOfConst with no element
        // type. Any other "array of T" is a DynArray.
        if (Accept(TTok::KwArray)) {
            if (Accept(TTok::LBracket)) {
                type->Kind = TAstTypeKind::StaticArray;
                do {
                    type->Dimensions.push_back(Type());
                } while (Accept(TTok::Comma));
                Expect(TTok::RBracket);
                Expect(TTok::KwOf);
                type->Element = Type();
                return type;
            }
            Expect(TTok::KwOf);
            if (Accept(TTok::KwConst)) {
                type->Kind = TAstTypeKind::ArrayOfConst;
                return type;
            }
            type->Kind = TAstTypeKind::DynArray;
            type->Element = Type();
            return type;
        }
        // Field groups such as "X, Y: Integer" are separated by ';', and the last ';' is optional.
        // The loop stops at a missing ';' or when the next token is not an identifier, after which
        // only 'end' is accepted.
        if (Accept(TTok::KwRecord)) {
            type->Kind = TAstTypeKind::Record;
            while (Is(TTok::Ident)) {
                std::vector<std::pair<QString, TScriptPos>> names;
                do {
                    const TScriptPos pos = Cur().Pos;
                    names.emplace_back(ExpectIdent(), pos);
                } while (Accept(TTok::Comma));
                Expect(TTok::Colon);
                const TAstTypePtr fieldType = Type();
                for (auto& [name, pos] : names) {
                    type->Fields.push_back(TAstField{name, pos, fieldType});
                }
                if (!Accept(TTok::Semicolon)) {
                    break;
                }
            }
            if (Is(TTok::KwCase)) {
                Fail(QStringLiteral("Variant records are not supported"));
            }
            Expect(TTok::KwEnd);
            return type;
        }
        // A subrange of constants: "1..10", "'a'..'z'", "clRed..clBlue".
        type->Kind = TAstTypeKind::Subrange;
        // Anything not recognised above is tried as the low bound. SimpleExpression is used, not
        // Expression, so relational operators cannot appear in the bounds.
        type->Low = SimpleExpression();
        if (!Is(TTok::DotDot)) {
            // The error points at the start of the type rather than at the offending token,
            // although the message names the token found.
            FailAt(type->Pos,
                   QStringLiteral("Type expected but %1 found").arg(TokenDisplay(fTokens[fIndex])));
        }
        Next();
        type->High = SimpleExpression();
        return type;
    }

    // Parses groups such as "const a, b: Integer; var c: string = 'x'" up to and including aClose;
    // "()" or "[]" gives no parameters. Each group yields one TAstParam per name, all sharing the
    // group's mode, type and default value.
    void ParamGroups(std::vector<TAstParam>& aParams, TTok aClose) {
        if (Accept(aClose)) {
            return;
        }
        do {
            TParamMode mode = TParamMode::Value;
            if (Accept(TTok::KwConst)) {
                mode = TParamMode::Const;
            } else if (Accept(TTok::KwVar)) {
                mode = TParamMode::Var;
            } else if (IsWord(QStringLiteral("out")) && Peek().Kind == TTok::Ident) {
                Next();
                mode = TParamMode::Out;
            }
            std::vector<std::pair<QString, TScriptPos>> names;
            do {
                const TScriptPos pos = Cur().Pos;
                names.emplace_back(ExpectIdent(), pos);
            } while (Accept(TTok::Comma));
            // Every group must be typed; "(var x)" fails here.
            if (!Is(TTok::Colon)) {
                Fail(QStringLiteral("Untyped parameters are not supported; ':' expected but %1 found")
                         .arg(TokenDisplay(Cur())));
            }
            Next();
            const TAstTypePtr type = Type();
            std::shared_ptr<TAstExpr> defaultValue;
            // The default is an ordinary expression shared by every name in the group; "a, b:
            // Integer = 0" gives both names the default 0.
            if (Accept(TTok::Equal)) {
                defaultValue = std::shared_ptr<TAstExpr>(Expression().release());
            }
            for (auto& [name, pos] : names) {
                aParams.push_back(TAstParam{name, pos, mode, type, defaultValue});
            }
        } while (Accept(TTok::Semicolon));
        Expect(aClose);
    }

    // Constructors are accepted only when aAllowConstructor is set, which HeaderOnly does and
    // Routine does not. Any other header must start with 'function' or 'procedure'. A function's
    // result type is required after the parameters, and header.Pos marks the name.
    TAstRoutineHeader RoutineHeader(bool aAllowConstructor) {
        TAstRoutineHeader header;
        if (aAllowConstructor && IsWord(QStringLiteral("constructor"))) {
            header.IsConstructor = true;
            Next();
        } else if (Accept(TTok::KwFunction)) {
            header.IsFunction = true;
        } else {
            Expect(TTok::KwProcedure);
        }
        header.Pos = Cur().Pos;
        header.Name = ExpectIdent();
        if (Accept(TTok::LParen)) {
            ParamGroups(header.Params, TTok::RParen);
        }
        if (header.IsFunction) {
            if (!Is(TTok::Colon)) {
                Fail(QStringLiteral("Function needs result type"));
            }
            Next();
            header.Result = Type();
        }
        return header;
    }

    // Parses a script routine after its header. Either "forward;" with no body, or local const,
    // type and var sections followed by a begin...end block and ';'. External and nested routines
    // are rejected rather than parsed.
    std::shared_ptr<TAstRoutine> Routine() {
        auto routine = std::make_shared<TAstRoutine>();
        routine->Header = RoutineHeader(false);
        Expect(TTok::Semicolon);
        if (IsWord(QStringLiteral("forward"))) {
            Next();
            Expect(TTok::Semicolon);
            routine->Forward = true;
            return routine;
        }
        if (IsWord(QStringLiteral("external"))) {
            Fail(QStringLiteral("External routines are not supported"));
        }
        for (;;) {
            if (Is(TTok::KwConst) || Is(TTok::KwType) || Is(TTok::KwVar)) {
                DeclSection(routine->Decls);
            } else if (Is(TTok::KwProcedure) || Is(TTok::KwFunction)) {
                Fail(QStringLiteral("Nested routines are not supported"));
            } else {
                break;
            }
        }
        routine->Body = Compound();
        Expect(TTok::Semicolon);
        return routine;
    }

    // ---- statements ----

    TAstStmtPtr Compound() {
        // The compound statement's position is that of its 'begin'.
        auto stmt = std::make_unique<TAstStmt>();
        stmt->Kind = TAstStmtKind::Compound;
        stmt->Pos = Cur().Pos;
        Expect(TTok::KwBegin);
        StatementList(stmt->Body, {TTok::KwEnd});
        Expect(TTok::KwEnd);
        return stmt;
    }

    // Statements separated by ";" up to one of the closing words (not consumed).
    void StatementList(std::vector<TAstStmtPtr>& aList, std::initializer_list<TTok> aClosers) {
        // Closers are not consumed, so the caller can tell which one ended the list (TryStatement
        // distinguishes 'except' from 'finally') and expects it itself.
        const auto closing = [&] {
            for (const TTok closer : aClosers) {
                if (Is(closer)) {
                    return true;
                }
            }
            return false;
        };
        for (;;) {
            // Checked before each statement, so an empty list or a ';' just before the closer
            // ("begin a; end") ends the list without another statement.
            if (closing()) {
                return;
            }
            aList.push_back(Statement());
            // Checked after each statement, so the last statement needs no ';'.
            if (closing()) {
                return;
            }
            // Statements must be separated by ';'. At end of input the message names the first
            // closer, e.g. the 'end' a block is missing.
            if (!Accept(TTok::Semicolon)) {
                if (Is(TTok::Eof)) {
                    Fail(QStringLiteral("%1 expected but end of file found")
                             .arg(TokenKindDisplay(*aClosers.begin())));
                }
                Fail(QStringLiteral("';' expected but %1 found").arg(TokenDisplay(Cur())));
            }
        }
    }

    // Dispatches on the first token. Statement keywords are handled in the switch; everything else
    // must begin with an identifier or '(' and becomes an assignment or a call.
    TAstStmtPtr Statement() {
        const TNest nest(*this);
        auto stmt = std::make_unique<TAstStmt>();
        stmt->Pos = Cur().Pos;
        switch (Cur().Kind) {
        // These tokens can only follow a statement, so seeing one here means the statement is
        // empty. None is consumed, which leaves it to the caller; "if a then else b" gets an empty
        // then-branch this way.
        case TTok::Semicolon:
        case TTok::KwEnd:
        case TTok::KwUntil:
        case TTok::KwExcept:
        case TTok::KwFinally:
        case TTok::KwElse:
            stmt->Kind = TAstStmtKind::Empty;
            return stmt;
        case TTok::KwBegin:
            return Compound();
        case TTok::KwIf:
            Next();
            stmt->Kind = TAstStmtKind::If;
            stmt->Cond = Expression();
            Expect(TTok::KwThen);
            stmt->Then = Statement();
            // The nested Statement call tries 'else' first, so in "if a then if b then x else y"
            // the 'else' belongs to the inner 'if'.
            if (Accept(TTok::KwElse)) {
                stmt->Else = Statement();
            }
            return stmt;
        case TTok::KwWhile:
            Next();
            stmt->Kind = TAstStmtKind::While;
            stmt->Cond = Expression();
            Expect(TTok::KwDo);
            stmt->Then = Statement();
            return stmt;
        case TTok::KwRepeat:
            Next();
            stmt->Kind = TAstStmtKind::Repeat;
            // Unlike while, repeat takes a statement list without begin/end, ended by 'until'.
            StatementList(stmt->Body, {TTok::KwUntil});
            Expect(TTok::KwUntil);
            stmt->Cond = Expression();
            return stmt;
        case TTok::KwFor: {
            Next();
            // The loop variable is a plain name only. Value holds the start, Cond the final value,
            // and Downto the direction.
            stmt->Kind = TAstStmtKind::For;
            auto variable = std::make_unique<TAstExpr>();
            variable->Kind = TAstExprKind::Name;
            variable->Pos = Cur().Pos;
            variable->Name = ExpectIdent();
            stmt->Target = std::move(variable);
            Expect(TTok::Assign);
            stmt->Value = Expression();
            if (Accept(TTok::KwDownto)) {
                stmt->Downto = true;
            } else if (!Accept(TTok::KwTo)) {
                Fail(QStringLiteral("'TO' or 'DOWNTO' expected but %1 found").arg(TokenDisplay(Cur())));
            }
            stmt->Cond = Expression();
            Expect(TTok::KwDo);
            stmt->Then = Statement();
            return stmt;
        }
        case TTok::KwCase:
            return CaseStatement();
        case TTok::KwTry:
            return TryStatement();
        case TTok::KwRaise:
            Next();
            stmt->Kind = TAstStmtKind::Raise;
            // A bare "raise" is recognised by one of the tokens that can follow a statement;
            // otherwise the raised value is an expression.
            if (!Is(TTok::Semicolon) && !Is(TTok::KwEnd) && !Is(TTok::KwElse) && !Is(TTok::KwUntil) &&
                !Is(TTok::KwExcept) && !Is(TTok::KwFinally)) {
                stmt->Value = Expression();
            }
            return stmt;
        // Fail never returns, so these cases do not fall through.
        case TTok::KwWith:
            Fail(QStringLiteral("'WITH' statements are not supported"));
        case TTok::KwGoto:
            Fail(QStringLiteral("'GOTO' statements are not supported"));
        default:
            break;
        }
        if (!Is(TTok::Ident) && !Is(TTok::LParen)) {
            Fail(QStringLiteral("Statement expected but %1 found").arg(TokenDisplay(Cur())));
        }
        // Designator covers both assignment targets and call statements; which one it is depends
        // only on what follows.
        TAstExprPtr target = Designator();
        if (Accept(TTok::Assign)) {
            stmt->Kind = TAstStmtKind::Assign;
            stmt->Target = std::move(target);
            stmt->Value = Expression();
            return stmt;
        }
        // Reported as a mistyped assignment instead of falling through to StatementList's "';'
        // expected" error.
        if (Is(TTok::Equal)) {
            Fail(QStringLiteral("':=' expected but '=' found"));
        }
        // Anything else is a call statement, including a bare name with no arguments such as
        // "Foo".
        stmt->Kind = TAstStmtKind::Call;
        stmt->Value = std::move(target);
        return stmt;
    }

    // Parses "case x of 1, 2: a; 3..5: b; else c end". Each label is an expression or a Range node
    // for "low..high". The ';' after the last branch is optional, and the else part is a statement
    // list that runs up to 'end'.
    TAstStmtPtr CaseStatement() {
        auto stmt = std::make_unique<TAstStmt>();
        stmt->Kind = TAstStmtKind::Case;
        stmt->Pos = Cur().Pos;
        Expect(TTok::KwCase);
        stmt->Value = Expression();
        Expect(TTok::KwOf);
        while (!Is(TTok::KwElse) && !Is(TTok::KwEnd)) {
            TAstCaseBranch branch;
            do {
                TAstExprPtr label = Expression();
                if (Is(TTok::DotDot)) {
                    auto range = std::make_unique<TAstExpr>();
                    range->Kind = TAstExprKind::Range;
                    range->Pos = label->Pos;
                    Next();
                    range->Left = std::move(label);
                    range->Right = Expression();
                    label = std::move(range);
                }
                branch.Labels.push_back(std::move(label));
            } while (Accept(TTok::Comma));
            Expect(TTok::Colon);
            branch.Body = Statement();
            stmt->Branches.push_back(std::move(branch));
            // Without ';' the branch list ends, so the next token must be 'else' or 'end'.
            if (!Accept(TTok::Semicolon)) {
                break;
            }
        }
        if (Accept(TTok::KwElse)) {
            stmt->HasElse = true;
            StatementList(stmt->ElseBody, {TTok::KwEnd});
        }
        Expect(TTok::KwEnd);
        return stmt;
    }

    // Parses both try forms. The body list stops at 'except' or 'finally', and Kind is set only
    // once it is known which of the two follows.
    TAstStmtPtr TryStatement() {
        auto stmt = std::make_unique<TAstStmt>();
        stmt->Pos = Cur().Pos;
        Expect(TTok::KwTry);
        StatementList(stmt->Body, {TTok::KwExcept, TTok::KwFinally});
        if (Accept(TTok::KwFinally)) {
            stmt->Kind = TAstStmtKind::TryFinally;
            StatementList(stmt->Handler, {TTok::KwEnd});
            Expect(TTok::KwEnd);
            return stmt;
        }
        if (!Accept(TTok::KwExcept)) {
            Fail(QStringLiteral("'EXCEPT' or 'FINALLY' expected but %1 found").arg(TokenDisplay(Cur())));
        }
        stmt->Kind = TAstStmtKind::TryExcept;
        // 'on' is matched as identifier text. With no 'on' at the start, the except part is a
        // plain statement list stored in Handler.
        if (IsWord(QStringLiteral("on"))) {
            while (IsWord(QStringLiteral("on"))) {
                TAstHandler handler;
                handler.Pos = Cur().Pos;
                Next();
                // "on E: Exception do" names a variable and a class, "on Exception do" only a
                // class, so the first identifier's meaning depends on whether ':' follows.
                const QString first = ExpectIdent();
                if (Accept(TTok::Colon)) {
                    handler.VarName = first;
                    handler.ClassName = ExpectIdent();
                } else {
                    handler.ClassName = first;
                }
                Expect(TTok::KwDo);
                handler.Body = Statement();
                stmt->Handlers.push_back(std::move(handler));
                if (!Accept(TTok::Semicolon)) {
                    break;
                }
            }
            if (Accept(TTok::KwElse)) {
                stmt->HasElse = true;
                StatementList(stmt->ElseBody, {TTok::KwEnd});
            }
        } else {
            StatementList(stmt->Handler, {TTok::KwEnd});
        }
        Expect(TTok::KwEnd);
        return stmt;
    }

    // ---- expressions ----

    static bool IsRelational(TTok aKind) {
        switch (aKind) {
        case TTok::Equal:
        case TTok::NotEqual:
        case TTok::Less:
        case TTok::LessEqual:
        case TTok::Greater:
        case TTok::GreaterEqual:
        case TTok::KwIn:
        case TTok::KwIs:
            return true;
        default:
            return false;
        }
    }
    // 'or' and 'xor' sit at the additive level and 'and' at the multiplicative one. So "a = 1 and
    // b = 2" parses as "(a = (1 and b)) = 2", and each comparison needs parentheses.
    static bool IsAdditive(TTok aKind) {
        return aKind == TTok::Plus || aKind == TTok::Minus || aKind == TTok::KwOr || aKind == TTok::KwXor;
    }
    // 'as' binds as tightly as '*', while 'is' and 'in' are relational.
    static bool IsMultiplicative(TTok aKind) {
        switch (aKind) {
        case TTok::Star:
        case TTok::Slash:
        case TTok::KwDiv:
        case TTok::KwMod:
        case TTok::KwAnd:
        case TTok::KwShl:
        case TTok::KwShr:
        case TTok::KwAs:
            return true;
        default:
            return false;
        }
    }

    // The node's position is the operator's, not the left operand's.
    TAstExprPtr Binary(TTok aOp, const TScriptPos& aPos, TAstExprPtr aLeft, TAstExprPtr aRight) {
        auto expr = std::make_unique<TAstExpr>();
        expr->Kind = TAstExprKind::Binary;
        expr->Pos = aPos;
        expr->Op = aOp;
        expr->Left = std::move(aLeft);
        expr->Right = std::move(aRight);
        return expr;
    }

    // Relational operators form the lowest level and join from the left as the others do, so
    // "a = b = True" compares the first comparison's result.
    TAstExprPtr Expression() {
        // Taking a nesting level here bounds parenthesised and nested expressions through TNest.
        const TNest nest(*this);
        return LeftAssociative(IsRelational, &TParser::SimpleExpression);
    }

    // Operands of one precedence level joined from the left by that level's operators.
    TAstExprPtr LeftAssociative(bool (*aIsOperator)(TTok), TAstExprPtr (TParser::*aOperand)()) {
        // The first operand is parsed before the TChain exists, so its own chains are already
        // given back and do not count toward this one. Each iteration wraps the tree so far as the
        // new left side: "a - b - c" becomes Binary(-, Binary(-, a, b), c).
        TAstExprPtr left = (this->*aOperand)();
        TChain chain(*this);
        while (aIsOperator(Cur().Kind)) {
            chain.AddLink();
            const TTok op = Cur().Kind;
            const TScriptPos pos = Cur().Pos;
            Next();
            left = Binary(op, pos, std::move(left), (this->*aOperand)());
        }
        return left;
    }

    // With Expression these form the three binary levels, relational lowest, then additive, then
    // multiplicative over Factor.
    TAstExprPtr SimpleExpression() { return LeftAssociative(IsAdditive, &TParser::Term); }
    TAstExprPtr Term() { return LeftAssociative(IsMultiplicative, &TParser::Factor); }

    // Literal nodes copy values the tokenizer already converted. The Unary case takes just one
    // Factor as its operand, so "-a * b" is "(-a) * b" and "not a = b" is "(not a) = b".
    TAstExprPtr Factor() {
        const TNest nest(*this);
        auto expr = std::make_unique<TAstExpr>();
        expr->Pos = Cur().Pos;
        switch (Cur().Kind) {
        case TTok::Int:
            expr->Kind = TAstExprKind::IntLit;
            expr->IntValue = Cur().IntValue;
            Next();
            return expr;
        case TTok::Float:
            expr->Kind = TAstExprKind::FloatLit;
            expr->FloatValue = Cur().FloatValue;
            Next();
            return expr;
        case TTok::String:
            expr->Kind = TAstExprKind::StrLit;
            expr->StrValue = Cur().StringValue;
            Next();
            return expr;
        case TTok::KwNil:
            expr->Kind = TAstExprKind::Nil;
            Next();
            return expr;
        case TTok::KwNot:
        case TTok::Minus:
        case TTok::Plus:
            expr->Kind = TAstExprKind::Unary;
            expr->Op = Cur().Kind;
            Next();
            expr->Left = Factor();
            return expr;
        // "[1, 3..5]" holds one plain element and one Range; "[]" gives an empty set.
        case TTok::LBracket:
            Next();
            expr->Kind = TAstExprKind::SetCtor;
            if (!Is(TTok::RBracket)) {
                do {
                    TAstExprPtr element = Expression();
                    if (Is(TTok::DotDot)) {
                        auto range = std::make_unique<TAstExpr>();
                        range->Kind = TAstExprKind::Range;
                        range->Pos = element->Pos;
                        Next();
                        range->Left = std::move(element);
                        range->Right = Expression();
                        element = std::move(range);
                    }
                    expr->Args.push_back(std::move(element));
                } while (Accept(TTok::Comma));
            }
            Expect(TTok::RBracket);
            return expr;
        case TTok::LParen:
        case TTok::Ident:
            // Both an identifier and '(' go through Designator, so postfixes apply, as in "(a).b"
            // or "f(x)[0]".
            return Designator();
        default:
            Fail(QStringLiteral("Expression expected but %1 found").arg(TokenDisplay(Cur())));
        }
    }

    // A name or a parenthesised expression followed by ".member", "[index]" and "(arguments)".
    TAstExprPtr Designator() {
        // A parenthesised expression is returned without a wrapper node, so "(a + b)" yields the
        // Binary node itself.
        TAstExprPtr expr;
        if (Accept(TTok::LParen)) {
            expr = Expression();
            Expect(TTok::RParen);
        } else {
            expr = std::make_unique<TAstExpr>();
            expr->Kind = TAstExprKind::Name;
            expr->Pos = Cur().Pos;
            expr->Name = ExpectIdent();
        }
        return Postfix(std::move(expr), true);
    }

    // Applies suffixes left to right, each wrapping the result so far: "a.b[1](x)" becomes
    // Call(Index(Member(a, b), [1]), [x]). A '.' not followed by an identifier ends the chain and
    // is left to the caller.
    TAstExprPtr Postfix(TAstExprPtr aExpr, bool aAllowCalls) {
        TChain chain(*this);
        for (;;) {
            const TScriptPos pos = Cur().Pos;
            if (Is(TTok::Dot) && Peek().Kind == TTok::Ident) {
                chain.AddLink();
                Next();
                auto member = std::make_unique<TAstExpr>();
                member->Kind = TAstExprKind::Member;
                member->Pos = Cur().Pos;
                member->Name = ExpectIdent();
                member->Left = std::move(aExpr);
                aExpr = std::move(member);
            } else if (aAllowCalls && Is(TTok::LBracket)) {
                chain.AddLink();
                Next();
                auto index = std::make_unique<TAstExpr>();
                index->Kind = TAstExprKind::Index;
                // An index node is positioned at its '[', while a call node takes the callee's
                // position.
                index->Pos = pos;
                index->Left = std::move(aExpr);
                do {
                    // "a[i, j]" is one Index node with two arguments, not two nested Index nodes.
                    index->Args.push_back(Expression());
                } while (Accept(TTok::Comma));
                Expect(TTok::RBracket);
                aExpr = std::move(index);
            } else if (aAllowCalls && Is(TTok::LParen)) {
                chain.AddLink();
                Next();
                auto call = std::make_unique<TAstExpr>();
                call->Kind = TAstExprKind::Call;
                call->Pos = aExpr->Pos;
                call->Left = std::move(aExpr);
                // "f()" gives a Call with no arguments, distinct from the bare name "f".
                if (!Is(TTok::RParen)) {
                    do {
                        call->Args.push_back(Expression());
                    } while (Accept(TTok::Comma));
                }
                Expect(TTok::RParen);
                aExpr = std::move(call);
            } else {
                return aExpr;
            }
        }
    }
};

} // namespace

TAstProgram ScriptParseProgram(const QString& aSource) {
    // Parses with the stack guard enabled; the parser object lives only for this call.
    return TParser(aSource, true).Program();
}

TAstRoutineHeader ScriptParseRoutineHeader(const QString& aDeclaration) {
    // Parses without the stack guard; a trailing ';' is optional and nothing may follow the
    // header.
    return TParser(aDeclaration).HeaderOnly();
}

TAstPropertyHeader ScriptParsePropertyHeader(const QString& aDeclaration) {
    return TParser(aDeclaration).PropertyOnly();
}

std::vector<TAstDecl> ScriptParseTypeDeclarations(const QString& aDeclarations) {
    // Returns the declarations in source order; a leading 'type' is optional.
    return TParser(aDeclarations).TypesOnly();
}

TAstTypePtr ScriptParseType(const QString& aText) {
    return TParser(aText).TypeOnly();
}
