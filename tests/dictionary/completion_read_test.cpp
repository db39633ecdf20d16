// Completion's dictionary reads: a SQLite file through its catalogue, Oracle's views on the
// scripted server (the exact texts and what they bind), and the snapshot kept in local.db3.
#include "db/connection.h"
#include "db/dialect.h"
#include "db/scripted_connection.h"
#include "dictionary/completion_cache.h"
#include "dictionary/completion_store.h"
#include "foundation/error.h"
#include "foundation/startup.h"
#include "tests/dictionary/completion_text.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"

using namespace db;

namespace {

// Fixture that builds a fresh shop.db3 in the test's data folder before each test, holding the
// objects the reads below are compared against.
class SqliteCompletionRead : public DataFolderTest {
protected:
    // The order of the statements matters. The view broken is created while gone still exists, and
    // gone is then dropped. That leaves a view whose source table is missing; the view could not
    // be created after the drop. The fts5 virtual table adds a full-text table. The quoted names,
    // one with a space and one in mixed case, check that names are kept exactly as declared.
    void SetUp() override {
        DataFolderTest::SetUp();
        conn_ = CreateSqliteConnection();
        // An ASSERT in SetUp stops the test when the file cannot be opened, and prints the
        // connection's own error text.
        ASSERT_TRUE(conn_->open(SqliteConnectionString(dataPath(QStringLiteral("shop.db3"))), {}, {})) << qPrintable(conn_->errorText());
        // Each statement is asserted on its own, so a failure names the statement that caused it.
        for (const char* sql : {
                 "create table clientes(id integer primary key, nombre varchar(40) not null)",
                 "create table \"Order Lines\"(qty numeric(12,2), \"Note\" text, id_cliente integer references clientes(id))",
                 "create view v_clientes as select id, nombre as cliente from clientes",
                 "create table gone(x int)",
                 "create view broken as select x from gone",
                 "drop table gone",
                 "create virtual table notas using fts5(texto)",
             })
            ASSERT_TRUE(conn_->execute(QString::fromUtf8(sql))) << sql << ": " << qPrintable(conn_->errorText());
    }
    // Stays open for each test except the failing-read test, which closes it on purpose.
    std::unique_ptr<Connection> conn_;
    // The SQLite dialect is passed with the connection to every read, so the same read functions
    // serve both engines in this file.
    std::shared_ptr<const Dialect> dialect_ = MakeDialect(ServerEngine::Sqlite);
};

// Reads the whole dictionary and compares it through the text helpers of completion_text.h.
TEST_F(SqliteCompletionRead, ObjectsAndColumnsOfEveryTableAndViewAsDeclared) {
    const auto d = ReadCompletionDictionary(*conn_, *dialect_);
    // SQLite has no owners, so the current owner is empty and every object text below has nothing
    // before the dot.
    EXPECT_EQ(d->currentOwner, QString());
    // The helper sorts case-sensitively, so "TABLE .Order Lines" comes before "TABLE .clientes"
    // because 'O' sorts before 'c', and every TABLE comes before any VIEW.
    EXPECT_EQ(CompletionObjects(*d), QStringList({"TABLE .Order Lines", "TABLE .clientes", "TABLE .notas", "VIEW .broken", "VIEW .v_clientes"}));
    // Types as the engine reports them: its own names in its own spelling, others as declared.
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("clientes")), QStringList({"id INTEGER", "nombre varchar(40)"}));
    // integer becomes INTEGER and text becomes TEXT, while numeric(12,2) stays as declared. The
    // quoted column Note keeps its capital letter.
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("Order Lines")), QStringList({"qty numeric(12,2)", "Note TEXT", "id_cliente INTEGER"}));
    // A view's columns take the types of the columns they select. The alias cliente replaces
    // nombre but keeps varchar(40).
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("v_clientes")), QStringList({"id INTEGER", "cliente varchar(40)"}));
    // A view whose table is gone costs its own columns, not everyone's; a full-text table keeps
    // its own column, not the hidden ones.
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("broken")), QStringList({"(not loaded)"}));
    // "texto " ends in a space because the fts5 column has an empty type, and the helper always
    // joins name, space and type.
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("notas")), QStringList({"texto "}));
    // The lookup ignores case: "ORDER LINES" finds the table declared as "Order Lines".
    EXPECT_TRUE(d->find({}, QStringLiteral("ORDER LINES"))) << "names are found in any case";
}

// ReadCompletionObject returns a new dictionary and leaves the one passed in unchanged.
TEST_F(SqliteCompletionRead, OneObjectIsAddedToACopyAndTheOriginalStaysAsItWas) {
    // The base is empty and is finished before use, as the store test also finishes a dictionary
    // after filling it.
    auto empty = std::make_shared<CompletionDictionary>();
    empty->finish();
    // The table is created after setup, so only the single-object read can know about it.
    ASSERT_TRUE(conn_->execute(QStringLiteral("create table later(a text, b blob)")));
    // The name is asked in upper case while the table is spelled "later", and the read still finds
    // its columns.
    const auto d = ReadCompletionObject(*conn_, *dialect_, *empty, {}, QStringLiteral("LATER"));
    EXPECT_EQ(CompletionColumns(*d, {}, QStringLiteral("later")), QStringList({"a TEXT", "b BLOB"}));
    // The base still has no column list for later, which shows as "(not loaded)".
    EXPECT_EQ(CompletionColumns(*empty, {}, QStringLiteral("later")), QStringList({"(not loaded)"}));
    // An unknown name is known to have none: completion does not ask for it again.
    const auto none = ReadCompletionObject(*conn_, *dialect_, *d, {}, QStringLiteral("no_such"));
    EXPECT_EQ(CompletionColumns(*none, {}, QStringLiteral("no_such")), QStringList());
    // The table read earlier survives into the copy made for the unknown name.
    EXPECT_EQ(CompletionColumns(*none, {}, QStringLiteral("later")), QStringList({"a TEXT", "b BLOB"}));
}

// A closed connection makes the read fail. The failure comes back as a RaisedError exception, not
// as an empty dictionary.
TEST_F(SqliteCompletionRead, AFailingReadRaisesTheConnectionsError) {
    conn_->close();
    EXPECT_THROW(ReadCompletionDictionary(*conn_, *dialect_), RaisedError);
}

// Oracle's texts, as the scripted server must be asked them.
const QString kUser = QStringLiteral("select user from dual");
// "ALL" is the prefix argument put in front of the view names. The USER test shows how the texts
// change for the other prefix.
const QString kSynonyms = QStringLiteral("select owner, synonym_name, table_owner, table_name from ALL_synonyms");
// Only these eight object types are read. Anything else in the views is never listed.
const QString kObjects = QStringLiteral(
    "select owner, object_name, object_type from ALL_objects where object_type in "
    "('TABLE','VIEW','SYNONYM','PACKAGE','PROCEDURE','FUNCTION','SEQUENCE','TYPE')");
// Column rows are read for one owner only, bound as the single parameter. They are ordered by
// table and column_id, so each table's columns arrive in declared order.
const QString kColumns = QStringLiteral(
    "select table_name, column_name, data_type, data_length, data_precision, data_scale, char_length, char_used from "
    "ALL_tab_columns where owner = ? order by table_name, column_id");
// The single-table form binds owner and table name, in that order. It is used when one object is
// read later.
const QString kOneTable = QStringLiteral(
    "select table_name, column_name, data_type, data_length, data_precision, data_scale, char_length, char_used from "
    "ALL_tab_columns where owner = ? and table_name = ? order by column_id");
// data_level = 0 keeps top-level arguments only. The order by keeps each overload's arguments
// together and in sequence.
const QString kPackage = QStringLiteral(
    "select object_name, overload, position, argument_name, data_type, in_out from ALL_arguments where owner = ? and "
    "package_name = ? and data_level = 0 order by object_name, overload, sequence");

// Builds rows with the eight columns of kColumns and kOneTable in the same order, so each row's
// values are given by position.
Recordset ColumnRows(std::initializer_list<QVariantList> rows) {
    return Rows({{"TABLE_NAME", Type::VarChar}, {"COLUMN_NAME", Type::VarChar}, {"DATA_TYPE", Type::VarChar},
                 {"DATA_LENGTH", Type::Numeric}, {"DATA_PRECISION", Type::Numeric}, {"DATA_SCALE", Type::Numeric},
                 {"CHAR_LENGTH", Type::Numeric}, {"CHAR_USED", Type::VarChar}},
                rows);
}

// Fixture with a scripted connection that answers the four texts a full read sends with the ALL
// prefix.
class OracleCompletionRead : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setStrict(true);
        // This user becomes both the owner bound to kColumns and the dictionary's currentOwner.
        server_.answerQuery(kUser, Rows({{"USER", Type::VarChar}}, {{"SCOTT"}}));
        // One public synonym whose target is a table of another owner, VENTAS.
        server_.answerQuery(kSynonyms, Rows({{"OWNER", Type::VarChar}, {"SYNONYM_NAME", Type::VarChar},
                                             {"TABLE_OWNER", Type::VarChar}, {"TABLE_NAME", Type::VarChar}},
                                            {{"PUBLIC", "CLIENTES_SYN", "VENTAS", "CLIENTES"}}));
        // Objects of three owners. Only SCOTT's columns are answered, so VENTAS.CLIENTES keeps no
        // columns after the full read.
        server_.answerQuery(kObjects, Rows({{"OWNER", Type::VarChar}, {"OBJECT_NAME", Type::VarChar}, {"OBJECT_TYPE", Type::VarChar}},
                                           {{"SCOTT", "EMP", "TABLE"},
                                            {"SCOTT", "PKG_VENTAS", "PACKAGE"},
                                            {"SCOTT", "EMP_SEQ", "SEQUENCE"},
                                            {"VENTAS", "CLIENTES", "TABLE"},
                                            {"PUBLIC", "CLIENTES_SYN", "SYNONYM"}}));
        // The rows cover the type formatting. EMPNO has scale 0 and no precision and shows as
        // INTEGER. ENAME has char_used C, so it shows VARCHAR2(10 CHAR) from char_length 10, not
        // data_length 40. SAL has precision 12 and scale 2 and shows NUMBER(12,2). HIRED is a DATE
        // with no size. CODE has char_used B and shows CHAR(3).
        server_.answerQuery(kColumns, ColumnRows({
                                          {"EMP", "EMPNO", "NUMBER", 22, QVariant(), 0, 0, QVariant()},
                                          {"EMP", "ENAME", "VARCHAR2", 40, QVariant(), QVariant(), 10, "C"},
                                          {"EMP", "SAL", "NUMBER", 22, 12, 2, 0, QVariant()},
                                          {"EMP", "HIRED", "DATE", 7, QVariant(), QVariant(), 0, QVariant()},
                                          {"EMP", "CODE", "CHAR", 3, QVariant(), QVariant(), 3, "B"},
                                      }));
    }
    ScriptedConnection server_;
    std::shared_ptr<const Dialect> dialect_ = MakeDialect(ServerEngine::Oracle);
};

// A full read sends exactly four statements, in the order user, synonyms, objects, columns.
TEST_F(OracleCompletionRead, EveryOwnersObjectsSynonymTargetsAndTheUsersColumnsInFourQueries) {
    const auto d = ReadCompletionDictionary(server_, *dialect_, QStringLiteral("ALL"));
    EXPECT_EQ(server_.statements(), QStringList({kUser, kSynonyms, kObjects, kColumns}));
    // The last call is the columns query. Its only parameter is the user returned by the first
    // query.
    ASSERT_EQ(server_.calls().back().parameters.size(), 1u);
    EXPECT_EQ(server_.calls().back().parameters[0].value.toString(), QStringLiteral("SCOTT"));
    EXPECT_EQ(d->currentOwner, QStringLiteral("SCOTT"));
    // A synonym's text adds its target after "->". The sorted list puts PACKAGE first.
    EXPECT_EQ(CompletionObjects(*d), QStringList({"PACKAGE SCOTT.PKG_VENTAS", "SEQUENCE SCOTT.EMP_SEQ",
                                        "SYNONYM PUBLIC.CLIENTES_SYN -> VENTAS.CLIENTES", "TABLE SCOTT.EMP",
                                        "TABLE VENTAS.CLIENTES"}));
    EXPECT_EQ(CompletionColumns(*d, QStringLiteral("SCOTT"), QStringLiteral("EMP")),
              QStringList({"EMPNO INTEGER", "ENAME VARCHAR2(10 CHAR)", "SAL NUMBER(12,2)", "HIRED DATE", "CODE CHAR(3)"}));
    // Another owner's table is listed, but the full read does not load its columns.
    EXPECT_EQ(CompletionColumns(*d, QStringLiteral("VENTAS"), QStringLiteral("CLIENTES")), QStringList({"(not loaded)"}));
}

// With the USER prefix, "user" replaces the owner column in the selects and the columns query has
// no owner filter, so nothing is bound.
TEST_F(OracleCompletionRead, TheUserViewsHaveNoOwnerColumn) {
    const QString columns = QStringLiteral(
        "select table_name, column_name, data_type, data_length, data_precision, data_scale, char_length, char_used from "
        "USER_tab_columns order by table_name, column_id");
    // An empty recordset means no synonyms at all.
    server_.answerQuery(QStringLiteral("select user, synonym_name, table_owner, table_name from USER_synonyms"), Recordset());
    server_.answerQuery(QStringLiteral("select user, object_name, object_type from USER_objects where object_type in "
                                       "('TABLE','VIEW','SYNONYM','PACKAGE','PROCEDURE','FUNCTION','SEQUENCE','TYPE')"),
                        Rows({{"USER", Type::VarChar}, {"OBJECT_NAME", Type::VarChar}, {"OBJECT_TYPE", Type::VarChar}},
                             {{"SCOTT", "EMP", "TABLE"}}));
    // Precision 4 and scale 0 give NUMBER(4). In the ALL fixture, EMPNO has no precision and
    // becomes INTEGER instead.
    server_.answerQuery(columns, ColumnRows({{"EMP", "EMPNO", "NUMBER", 22, 4, 0, 0, QVariant()}}));
    const auto d = ReadCompletionDictionary(server_, *dialect_, QStringLiteral("USER"));
    EXPECT_EQ(CompletionColumns(*d, QStringLiteral("SCOTT"), QStringLiteral("EMP")), QStringList({"EMPNO NUMBER(4)"}));
    EXPECT_TRUE(server_.calls().back().parameters.empty());
}

// A package's members are not part of the full read. They are read later, for one package, through
// ReadCompletionObject.
TEST_F(OracleCompletionRead, APackagesMembersWithTheirParametersAndAFunctionsResult) {
    const auto d = ReadCompletionDictionary(server_, *dialect_, QStringLiteral("ALL"));
    // The ALTA rows give three parameters, the last one marked OUT. The single CERRAR row has no
    // argument name or type, which the expected text below shows as empty parentheses. The TOTAL
    // rows at position 0 carry each overload's result type, and overloads 1 and 2 become two
    // separate functions.
    server_.answerQuery(kPackage, Rows({{"OBJECT_NAME", Type::VarChar}, {"OVERLOAD", Type::VarChar}, {"POSITION", Type::Numeric},
                                        {"ARGUMENT_NAME", Type::VarChar}, {"DATA_TYPE", Type::VarChar}, {"IN_OUT", Type::VarChar}},
                                       {{"ALTA", QVariant(), 1, "P_ID", "NUMBER", "IN"},
                                        {"ALTA", QVariant(), 2, "P_NOMBRE", "VARCHAR2", "IN"},
                                        {"ALTA", QVariant(), 3, "P_ERROR", "VARCHAR2", "OUT"},
                                        {"CERRAR", QVariant(), 1, QVariant(), QVariant(), "IN"},
                                        {"TOTAL", "1", 0, QVariant(), "NUMBER", "OUT"},
                                        {"TOTAL", "1", 1, "P_ID", "NUMBER", "IN"},
                                        {"TOTAL", "2", 0, QVariant(), "NUMBER", "OUT"}}));
    // Clearing the calls leaves statements() with only the queries of this one read.
    server_.clearCalls();
    // The owner is empty and the name is in lower case. The read binds the current owner, SCOTT,
    // and the upper-cased name PKG_VENTAS.
    const auto withMembers = ReadCompletionObject(server_, *dialect_, *d, {}, QStringLiteral("pkg_ventas"), QStringLiteral("ALL"));
    EXPECT_EQ(server_.statements(), QStringList({kPackage}));
    ASSERT_EQ(server_.calls().back().parameters.size(), 2u);
    EXPECT_EQ(server_.calls().back().parameters[0].value.toString(), QStringLiteral("SCOTT"));
    EXPECT_EQ(server_.calls().back().parameters[1].value.toString(), QStringLiteral("PKG_VENTAS"));
    // IN is left out and OUT is written before the type. A member with a result is a FUNCTION with
    // the type after the parentheses; one without is a PROCEDURE.
    EXPECT_EQ(CompletionMembers(*withMembers, QStringLiteral("SCOTT"), QStringLiteral("PKG_VENTAS")),
              QStringList({"PROCEDURE ALTA(P_ID NUMBER, P_NOMBRE VARCHAR2, P_ERROR OUT VARCHAR2)", "PROCEDURE CERRAR()",
                           "FUNCTION TOTAL(P_ID NUMBER) NUMBER", "FUNCTION TOTAL() NUMBER"}));
    // The dictionary passed in still has no members for the package.
    EXPECT_EQ(CompletionMembers(*d, QStringLiteral("SCOTT"), QStringLiteral("PKG_VENTAS")), QStringList({"(not loaded)"}));
}

// Reading a synonym's columns queries its target and stores the columns under both names.
TEST_F(OracleCompletionRead, ASynonymsColumnsAreReadFromItsTargetAndFoundUnderBothNames) {
    const auto d = ReadCompletionDictionary(server_, *dialect_, QStringLiteral("ALL"));
    // Precision 10 and scale 0 give NUMBER(10). char_used B on VARCHAR2 gives the plain byte
    // length 60.
    server_.answerQuery(kOneTable, ColumnRows({{"CLIENTES", "ID", "NUMBER", 22, 10, 0, 0, QVariant()},
                                               {"CLIENTES", "NOMBRE", "VARCHAR2", 60, QVariant(), QVariant(), 60, "B"}}));
    server_.clearCalls();
    // clientes_syn is found as the public synonym, and the single-table query is sent for its
    // target.
    const auto withColumns = ReadCompletionObject(server_, *dialect_, *d, {}, QStringLiteral("clientes_syn"), QStringLiteral("ALL"));
    ASSERT_EQ(server_.statements(), QStringList({kOneTable}));
    // The bound owner and name are the target's, VENTAS.CLIENTES, not the synonym's.
    EXPECT_EQ(server_.calls().back().parameters[0].value.toString(), QStringLiteral("VENTAS"));
    EXPECT_EQ(server_.calls().back().parameters[1].value.toString(), QStringLiteral("CLIENTES"));
    const QStringList expected{"ID NUMBER(10)", "NOMBRE VARCHAR2(60)"};
    EXPECT_EQ(CompletionColumns(*withColumns, QStringLiteral("VENTAS"), QStringLiteral("CLIENTES")), expected);
    // The same column list is returned under the synonym's own owner and name.
    EXPECT_EQ(CompletionColumns(*withColumns, QStringLiteral("PUBLIC"), QStringLiteral("CLIENTES_SYN")), expected);
}

// The refused query is the objects query, the third of the four.
TEST_F(OracleCompletionRead, ARefusedQueryRaisesTheServersError) {
    // The fixture's answers are cleared so that kObjects can be given an error instead of rows.
    server_.clearAnswers();
    server_.answerQuery(kUser, Rows({{"USER", Type::VarChar}}, {{"SCOTT"}}));
    server_.answerQuery(kSynonyms, Recordset());
    server_.answerError(kObjects, QStringLiteral("ORA-00942: table or view does not exist"));
    // The exception itself is checked, so try/catch is used here rather than EXPECT_THROW.
    try {
        ReadCompletionDictionary(server_, *dialect_, QStringLiteral("ALL"));
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        // The raised error's description carries the server's message.
        EXPECT_TRUE(e.info().description.contains(QStringLiteral("ORA-00942"))) << qPrintable(e.info().description);
    }
}

// Encodes a finished dictionary and decodes it back. Damaged input must decode to null, not to a
// partial dictionary.
TEST(CompletionStore, ASnapshotComesBackWholeAndDamagedBytesComeBackAsNothing) {
    CompletionDictionary d;
    d.currentOwner = QStringLiteral("SCOTT");
    // The last two fields hold the target owner and name, which are empty for a table.
    d.addObject({QStringLiteral("SCOTT"), QStringLiteral("EMP"), QStringLiteral("TABLE"), {}, {}});
    // The Ñ in the names checks that non-ASCII text survives encoding.
    d.addObject({QStringLiteral("PUBLIC"), QStringLiteral("AÑO_SYN"), QStringLiteral("SYNONYM"), QStringLiteral("SCOTT"), QStringLiteral("AÑO")});
    d.setColumns(QStringLiteral("SCOTT"), QStringLiteral("EMP"), {{QStringLiteral("EMPNO"), QStringLiteral("NUMBER(4)")}});
    // An empty column list is stored as such. After decoding it must still differ from "(not
    // loaded)".
    d.setColumns(QStringLiteral("SCOTT"), QStringLiteral("EMPTY"), {});
    d.setMembers(QStringLiteral("SCOTT"), QStringLiteral("PKG"),
                 {{QStringLiteral("F"), QStringLiteral("FUNCTION"), QStringLiteral("(A NUMBER)"), QStringLiteral("DATE")}});
    d.finish();
    // finish() is called before encoding, as with every dictionary in this document that is filled
    // by hand.
    const QByteArray bytes = EncodeCompletionDictionary(d);
    const auto back = DecodeCompletionDictionary(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentOwner, QStringLiteral("SCOTT"));
    EXPECT_EQ(CompletionObjects(*back), CompletionObjects(d));
    EXPECT_EQ(CompletionColumns(*back, QStringLiteral("SCOTT"), QStringLiteral("EMP")), QStringList({"EMPNO NUMBER(4)"}));
    EXPECT_EQ(CompletionColumns(*back, QStringLiteral("SCOTT"), QStringLiteral("EMPTY")), QStringList());
    EXPECT_EQ(CompletionMembers(*back, QStringLiteral("SCOTT"), QStringLiteral("PKG")), QStringList({"FUNCTION F(A NUMBER) DATE"}));
    // A case-insensitive lookup still works on the decoded copy.
    ASSERT_TRUE(back->find({}, QStringLiteral("emp")));

    // Empty bytes and bytes that were never encoded both decode to nothing.
    EXPECT_FALSE(DecodeCompletionDictionary(QByteArray()));
    EXPECT_FALSE(DecodeCompletionDictionary(QByteArray("not a snapshot")));
    // The encoded bytes are qCompress output. They are uncompressed, cut and compressed again, so
    // that the damage gets past the compression layer and reaches the decoder's own checks.
    QByteArray raw = qUncompress(bytes);
    // Three cuts: one byte short, half, and only six bytes. Each must decode to null.
    for (qsizetype cut : {raw.size() - 1, raw.size() / 2, qsizetype(6)})
        EXPECT_FALSE(DecodeCompletionDictionary(qCompress(raw.left(cut)))) << "cut at " << cut;
}

}  // namespace
