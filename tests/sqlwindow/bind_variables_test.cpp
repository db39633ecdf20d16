// Bind and substitution variables: where they stand in a text, what is sent for them, the values
// remembered per task, and the sending on SQLite through the library and through its ODBC driver.
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "foundation/startup.h"
#include "sqlwindow/bind_variables.h"
#include "tests/test_support.h"

namespace {

// The markers as "&name" / ":name" at their offsets: ":id@12".
QStringList Described(const QString& sql) {
    // The prefix shows the kind, then start and length within the QString: ":a@26+2" is the two
    // characters ":a" at index 26.
    QStringList out;
    for (const VariableMarker& m : FindVariables(sql))
        out << (m.kind == VariableKind::Bind ? QStringLiteral(":") : QStringLiteral("&")) + m.name + u'@' +
                   QString::number(m.start) + u'+' + QString::number(m.length);
    return out;
}

// Type defaults to text and null to false.
VariableValue Bind(const char* name, const char* value, VariableType type = VariableType::Text, bool null = false) {
    return VariableValue{VariableKind::Bind, QString::fromUtf8(name), QString::fromUtf8(value), null, type};
}
// Substitution values are always built as not null.
VariableValue Subst(const char* name, const char* value, VariableType type = VariableType::Text) {
    return VariableValue{VariableKind::Substitution, QString::fromUtf8(name), QString::fromUtf8(value), false, type};
}

// Literals, q-quotes, dollar quotes, comments and quoted names hide markers, as do "::" casts and
// a colon after a name or digit. Trigger bodies, editionable procedures, package bodies, definer
// functions and connect commands yield no markers at all, while other create statements still do.
// The length covers a doubled ampersand and a closing dot: "&&id" is 4 and "&d." is 3.
TEST(BindVariables, FindsMarkersInCodeOnly) {
    const struct {
        const char* name;
        const char* sql;
        QStringList markers;
    } cases[] = {
        {"plain", "select * from t where a = :a and b=:B2", {":a@26+2", ":B2@35+3"}},
        {"positional", "select :1, :2 from dual", {":1@7+2", ":2@11+2"}},
        {"string literal", "select ':a', 'it''s :b', :c from dual", {":c@25+2"}},
        {"q-quote", "select q'[it's :a]', Q'{:b}', nq'!:c!', :d from dual", {":d@40+2"}},
        {"dollar quote", "do $$ begin :x; end $$; select $tag$ :y $tag$, :z", {":z@47+2"}},
        {"line comment", "select 1 -- where :a\nfrom t where :b = 1", {":b@34+2"}},
        {"block comment", "select /* :a\n:b */ :c", {":c@19+2"}},
        {"quoted names", "select \":a\", `:b` from t where x = :c", {":c@35+2"}},
        {"casts", "select :id::int, x::text, '1'::date from t", {":id@7+3"}},
        {"assignment", "begin :r := 1; x := :v; end;", {":r@6+2", ":v@20+2"}},
        {"time literal", "select to_date('12:30', 'HH24:MI') from dual", {}},
        {"after a name or number", "select a:b, 12:30, arr[1:2] from t", {}},
        {"trigger body", "create or replace trigger trg before insert on t for each row\nbegin :new.id := :old.id; end;", {}},
        {"editionable procedure", "CREATE OR REPLACE EDITIONABLE PROCEDURE p IS BEGIN :x := 1; END;", {}},
        {"package body", "-- header\ncreate package body pk as procedure p is begin null; end; end;", {}},
        {"definer function", "create definer=root@localhost function f() returns int return :x", {}},
        {"other create", "create table t as select :a as a from dual", {":a@25+2"}},
        {"window command", "connect scott/tiger@host:1521/svc", {}},
        {"anonymous block", "declare v number; begin select count(*) into v from t where id = :id; :out := v; end;",
         {":id@65+3", ":out@70+4"}},
        {"substitution", "select * from &tab where id = &&id and d = &d.x", {"&tab@14+4", "&id@30+4", "&d@43+3"}},
        {"ampersand in text and literals", "select a&b, x & y, 'R&D', 'a&&b' from t", {}},
        {"repeated and case", "select :Id, :ID, :id from t", {":Id@7+3", ":ID@12+3", ":id@17+3"}},
        {"unclosed literal", "select ':a", {}},
        {"non-ASCII name", "select :año from t", {":año@7+4"}},
    };
    // QStringList equality also checks order, so markers must come back in text order.
    for (const auto& c : cases) EXPECT_EQ(Described(QString::fromUtf8(c.sql)), c.markers) << c.name;
}

// Entries are merged by kind and by name in any case. :Id and :ID give one bind entry that keeps
// the first spelling, Id, and &id and &&ID give one substitution entry.
TEST(BindVariables, OneEntryPerNameWhateverItsCaseAndOneDialogPerScript) {
    const VariableValues once = VariablesOf(FindVariables(QStringLiteral("select :Id, :ID, &id, &&ID from t")));
    ASSERT_EQ(once.size(), 2u);
    EXPECT_EQ(once[0].name, QStringLiteral("Id"));
    EXPECT_EQ(once[0].kind, VariableKind::Bind);
    EXPECT_EQ(once[1].kind, VariableKind::Substitution);

    // Statements are split at --*-- lines. The trigger's :new and the commented :c are not asked,
    // :A folds into the :a met first, and :B is new.
    const QString script = QStringLiteral(
        "select :a from t\r\n--*--\r\ncreate trigger x before insert on t for each row begin :new.a := 1; end;\r\n"
        "--*--\r\n-- a comment :c\r\nupdate t set b = :B where a = :A\r\n--*--\r\nselect &tab from dual\r\n--*--\r\n");
    QStringList names;
    // VariableLabel writes the name with its ':' or '&' prefix.
    for (const VariableValue& v : ScriptVariables(script)) names << VariableLabel(v);
    EXPECT_EQ(names, QStringList({QStringLiteral(":a"), QStringLiteral(":B"), QStringLiteral("&tab")}));
}

// Each bind marker becomes '?' with its own parameter, substitution text is spliced in and "&tab."
// loses its dot, and markers inside literals stay. " 42 " is trimmed to BigInt 42. A plain date
// gives DBDate and a date with a time gives DBTimeStamp. A null bind gives an invalid QVariant,
// and a number too long for exact storage goes as Decimal text with its trailing zero dropped.
TEST(BindVariables, BindMarkersBecomeParametersAndSubstitutionsText) {
    const VariableValues values{Bind("id", " 42 ", VariableType::Number), Bind("name", "O'Brien"),
                                Bind("d", "2024-03-01", VariableType::Date), Bind("ts", "2024-03-01T10:20:30", VariableType::Date),
                                Bind("gone", "ignored", VariableType::Number, true), Subst("tab", "emp e"),
                                Bind("big", "123456789012345678901234.50", VariableType::Number)};
    const BoundStatement b = BindStatement(
        QStringLiteral("select * from &tab. where id = :ID and name = :name and id = :id and d = :d and t = :ts and g = :gone "
                       "and b = :big and x = '&tab :id'"),
        values);
    EXPECT_EQ(b.sql, QStringLiteral("select * from emp e where id = ? and name = ? and id = ? and d = ? and t = ? and g = ? "
                                    "and b = ? and x = '&tab :id'"));
    ASSERT_EQ(b.parameters.size(), 7u);
    // :ID takes the value given as "id", since names match in any case.
    EXPECT_EQ(b.parameters[0].type, db::Type::BigInt);
    EXPECT_EQ(b.parameters[0].value, QVariant(qlonglong(42)));
    EXPECT_EQ(b.parameters[1].value, QVariant(QStringLiteral("O'Brien")));
    // The third marker, :id, repeats the first.
    EXPECT_EQ(b.parameters[2], b.parameters[0]) << "each occurrence has its own parameter";
    EXPECT_EQ(b.parameters[3].type, db::Type::DBDate);
    EXPECT_EQ(b.parameters[3].value, QVariant(QDate(2024, 3, 1)));
    EXPECT_EQ(b.parameters[4].type, db::Type::DBTimeStamp);
    EXPECT_EQ(b.parameters[4].value.toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)));
    EXPECT_FALSE(b.parameters[5].value.isValid()) << "NULL goes as null";
    EXPECT_EQ(b.parameters[6].type, db::Type::Decimal);
    EXPECT_EQ(b.parameters[6].value, QVariant(QStringLiteral("123456789012345678901234.5"))) << "every digit kept";
    // "-0.250" loses its trailing zero and goes as the double -0.25.
    EXPECT_EQ(ParameterOf(Bind("f", "-0.250", VariableType::Number)).value, QVariant(-0.25));
    EXPECT_EQ(ParameterOf(Bind("f", "0.1000000000000000055511151231257827", VariableType::Number)).value,
              QVariant(QStringLiteral("0.1000000000000000055511151231257827")))
        << "a double would round it";

    // With no markers and no values, the text comes back as it was.
    EXPECT_EQ(BindStatement(QStringLiteral("select 1 from dual"), {}).sql, QStringLiteral("select 1 from dual"));
    // Only & markers are replaced, with C matching &&c, and :a is left for binding.
    EXPECT_EQ(SubstituteVariables(QStringLiteral("select &&c from t where a = :a"), {Subst("C", "x, y")}),
              QStringLiteral("select x, y from t where a = :a"));
}

// Each failure raises RaisedError whose description names the variable with its prefix. The
// failures are a missing value (a bind value does not satisfy &c), a number with letters, an
// exponent or only blanks, an impossible date, or '?' markers mixed with named ones.
TEST(BindVariables, RefusesWhatCannotGo) {
    const struct {
        const char* name;
        const char* sql;
        VariableValues values;
        const char* error;
    } cases[] = {
        {"missing", "select :a, :b from t", {Bind("a", "1")}, "No value was given for :b"},
        {"missing substitution", "select &c from t", {Bind("c", "1")}, "No value was given for &c"},
        {"not a number", "select :n from t", {Bind("n", "12a", VariableType::Number)}, ":n is not a number: 12a"},
        {"exponent", "select :n from t", {Bind("n", "1e5", VariableType::Number)}, ":n is not a number: 1e5"},
        {"empty number", "select :n from t", {Bind("n", " ", VariableType::Number)}, ":n is not a number:  "},
        {"not a date", "select :d from t", {Bind("d", "31/02/2024", VariableType::Date)},
         ":d is not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS): 31/02/2024"},
        {"plain markers too", "select :a, ? from t", {Bind("a", "1")},
         "The statement holds \"?\" markers and :name bind variables: use one kind only"},
    };
    // ADD_FAILURE runs only when no error is raised.
    for (const auto& c : cases) {
        try {
            BindStatement(QString::fromUtf8(c.sql), c.values);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.info().description, QString::fromUtf8(c.error)) << c.name;
        }
    }
    // A NULL needs no valid value; "?" inside a literal is no marker.
    EXPECT_NO_THROW(BindStatement(QStringLiteral("select :n, '?' from t"), {Bind("n", "x", VariableType::Number, true)}));
}

// Encoding then decoding must give back an equal value, with blanks, ';', '=', line breaks,
// non-ASCII text and a '%' sequence intact.
TEST(BindVariables, RememberedFormKeepsEveryValue) {
    for (const VariableValue& v : {Bind("a", " two  blanks; and = signs\r\nand a line "), Bind("n", "", VariableType::Number, true),
                                   Bind("d", "2024-01-02", VariableType::Date), Bind("u", "año ñandú %41")}) {
        // back starts with kind, name and an empty value, so the decode must supply the rest.
        VariableValue back{v.kind, v.name, {}};
        ASSERT_TRUE(DecodeRemembered(EncodeRemembered(v), back)) << EncodeRemembered(v).toStdString();
        EXPECT_EQ(back, v);
    }
    // A failed decode returns false and leaves the target's value as it was. The failing inputs
    // are an empty text, a text with no separators, a bad middle field and an unknown type word.
    VariableValue untouched = Bind("x", "keep");
    for (const char* bad : {"", "text", "words;2;x", "blob;0;x"}) {
        EXPECT_FALSE(DecodeRemembered(QString::fromUtf8(bad), untouched)) << bad;
        EXPECT_EQ(untouched.value, QStringLiteral("keep"));
    }
}

// Values and types are copied by name in any case. Each asked entry keeps its own kind, so tab
// stays a substitution although it was given as a bind, and the labels of names given nothing are
// returned.
TEST(BindVariables, FillTakesGivenValuesByNameAndNamesTheMissing) {
    VariableValues asked{Bind("ID", ""), Subst("tab", ""), Bind("other", "")};
    const QStringList missing = FillVariables(asked, {Bind("id", "7", VariableType::Number), Bind("TAB", "emp")});
    EXPECT_EQ(missing, QStringList{QStringLiteral(":other")});
    EXPECT_EQ(asked[0].value, QStringLiteral("7"));
    EXPECT_EQ(asked[0].type, VariableType::Number);
    EXPECT_EQ(asked[1].value, QStringLiteral("emp"));
    EXPECT_EQ(asked[1].kind, VariableKind::Substitution);
}

// ---- Sending on SQLite, through the library and through the ODBC driver -----------------------

class BindOnSqliteTest : public DataFolderTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the path: true connects through the ODBC driver, false through the
    // SQLite library. Both paths open b.db3 in the data folder and load the same rows.
    void SetUp() override {
        DataFolderTest::SetUp();
        connection = GetParam() ? db::CreateOdbcConnection() : db::CreateSqliteConnection();
        ASSERT_TRUE(connection->open(SqliteConnectionString(dataPath(QStringLiteral("b.db3"))), {}, {}))
            << connection->errorText().toStdString();
        // Row 3 holds nulls in every column but id, so the null checks have exactly one match.
        for (const char* sql : {"create table p(id integer, name text, born date, amount real)",
                                "insert into p values(1, 'O''Brien', '2024-03-01', 1.5)",
                                "insert into p values(2, 'plain', '2024-03-02', 10)",
                                "insert into p values(3, null, null, null)"})
            ASSERT_TRUE(connection->execute(QString::fromUtf8(sql))) << sql;
    }
    // The first column of every row the statement gives with those values.
    QStringList rows(const char* sql, const VariableValues& values) {
        // BindStatement runs before the connection is used, so a binding error is raised as an
        // exception before anything is sent.
        const BoundStatement b = BindStatement(QString::fromUtf8(sql), values);
        db::RecordsetOptions options;
        options.parameters = b.parameters;
        auto rs = connection->openRecordset(b.sql, options);
        // EXPECT is used because ASSERT cannot return from a function that returns a value; if no
        // recordset opens, the loop adds nothing and the list is empty.
        EXPECT_TRUE(rs) << connection->errorText().toStdString();
        QStringList out;
        // A null first column is written as "NULL" so it differs from an empty text.
        for (; rs && !rs->eof(); rs->moveNext()) out << (rs->value(0).isValid() ? rs->value(0).toString() : QStringLiteral("NULL"));
        return out;
    }
    std::unique_ptr<db::Connection> connection;
};

// The name generator labels the two runs Library and Odbc.
INSTANTIATE_TEST_SUITE_P(Paths, BindOnSqliteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Odbc" : "Library"; });

TEST_P(BindOnSqliteTest, ValuesGoAsParametersOfTheirType) {
    // A quote in the value is data, not SQL.
    EXPECT_EQ(rows("select id from p where name = :n", {Bind("n", "O'Brien")}), QStringList{QStringLiteral("1")});
    // The value is compared as one text and matches no name.
    EXPECT_EQ(rows("select id from p where name = :n", {Bind("n", "x' or '1'='1")}), QStringList{});
    // NULL is null, not a text.
    EXPECT_EQ(rows("select id from p where :n is null and name is null", {Bind("n", "", VariableType::Text, true)}),
              QStringList{QStringLiteral("3")});
    // The text "NULL" is not null, so no row counts.
    EXPECT_EQ(rows("select count(*) from p where :n is null", {Bind("n", "NULL")}), QStringList{QStringLiteral("0")});
    // A number compares as a number, a text as a text.
    EXPECT_EQ(rows("select typeof(:v)", {Bind("v", "10", VariableType::Number)}), QStringList{QStringLiteral("integer")});
    EXPECT_EQ(rows("select typeof(:v)", {Bind("v", "1.50", VariableType::Number)}), QStringList{QStringLiteral("real")});
    EXPECT_EQ(rows("select typeof(:v)", {Bind("v", "10")}), QStringList{QStringLiteral("text")});
    EXPECT_EQ(rows("select :v > 9", {Bind("v", "10", VariableType::Number)}), QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows("select id from p where amount = :a", {Bind("a", "1.5", VariableType::Number)}), QStringList{QStringLiteral("1")});
    // A date matches the stored date; one name used twice is sent twice.
    EXPECT_EQ(rows("select id from p where born = :d or born = :D", {Bind("d", "2024-03-02", VariableType::Date)}),
              QStringList{QStringLiteral("2")});
}

}  // namespace
