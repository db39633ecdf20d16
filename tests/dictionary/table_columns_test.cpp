// A table's column set, keys, scripts and index and constraint texts: the exact dictionary
// queries and texts against the scripted server, and the CREATE script of demo tables run on
// a real SQLite file.
#include "dictionary/table_columns.h"

#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"

using db::ScriptedConnection;

namespace {

// The scripted server matches statements by their exact text, so every blank and CRLF counts. 4711
// is the default object id that Table gives. The (+) outer joins on sys.com$ still return columns
// that have no comment.
const QString kColumnQuery = QStringLiteral(
    "Select c.name, c.type# type \r\n ,c.precision# precision \r\n , c.scale, c.length, c.null$, c.col# ColID, "
    "co.comment$ comentario \r\n From sys.col$ c, sys.com$ co\r\n Where\r\n  c.obj# = 4711\r\n  and c.obj# = "
    "co.obj#(+)\r\n  and c.col# = co.col#(+)\r\n order by c.col#");
// One row per constraint column, with the delete rule decoded to CASCADE, SET NULL or an empty
// string. The same text is expected whatever dictionary prefix is set.
const QString kKeyQuery = QStringLiteral(
    "Select c.con#, c.type# type \r\n , cc.pos# ColID, cc.col# ColNum\r\n ,cn.name, c.condition, c.rcon# r_con, "
    "c.robj# r_obj, c.enabled, decode(c.refact, 1, 'CASCADE', 2, 'SET NULL', '') as ondel\r\n From\r\n sys.ccol$ cc, "
    "sys.cdef$ c, sys.con$ cn\r\n Where\r\n cc.obj# = 4711\r\n and c.obj# = cc.obj#\r\n and c.con# = cc.con#\r\n and "
    "cn.con#(+) = c.con#");
// The table's own comment is the sys.com$ row whose col# is null.
const QString kCommentQuery =
    QStringLiteral("Select c.comment$  \r\n FROM sys.com$ c\r\n Where col#(+) is null and obj# = 4711");

// name, type code, precision, scale, length, null$, col#, comment
db::Recordset ColumnRows(std::initializer_list<QVariantList> rows) {
    // Field names are the query's upper-cased aliases, COLID and COMENTARIO included. The scripted
    // answer is chosen by the query text, not by these fields.
    return Rows({{"NAME", db::Type::VarChar},
                 {"TYPE", db::Type::Integer},
                 {"PRECISION", db::Type::Integer},
                 {"SCALE", db::Type::Integer},
                 {"LENGTH", db::Type::Integer},
                 {"NULL$", db::Type::Integer},
                 {"COLID", db::Type::Integer},
                 {"COMENTARIO", db::Type::VarChar}},
                rows);
}

// con#, type, pos#, col#, name, condition, r_obj, enabled, ondel
db::Recordset KeyRows(std::initializer_list<QVariantList> rows) {
    // In the rows below, type 2 shows as the primary key, 4 as foreign, 1 as check and 3 as
    // unique. A key over several columns has one row per column, all sharing its CON#.
    return Rows({{"CON#", db::Type::Integer},
                 {"TYPE", db::Type::Integer},
                 {"COLID", db::Type::Integer},
                 {"COLNUM", db::Type::Integer},
                 {"NAME", db::Type::VarChar},
                 {"CONDITION", db::Type::VarChar},
                 {"R_OBJ", db::Type::Integer},
                 {"ENABLED", db::Type::Integer},
                 {"ONDEL", db::Type::VarChar}},
                rows);
}

// A null QVariant, used for the NULL cells in the row lists.
const QVariant Null;

// Builds the object info that LoadColumns takes. The default id matches obj# 4711 in the queries;
// the SQLite tests pass id 0 and an empty owner.
OraObjInfo Table(const QString& owner, const QString& name, qint32 id = 4711) {
    OraObjInfo info;
    info.ID = id;
    info.owner = owner;
    info.Nom = name;
    info.Tipo = QStringLiteral("TABLE");
    return info;
}

// Row is a 0-based index into the loaded column set, and the field is looked up by name.
QString Cell(const TableColumns& table, int row, const QString& field) {
    const db::Recordset& set = *table.columns();
    return set.valueAt(row, set.fieldIndex(field)).toString();
}

// setAbsolutePosition counts from 1, hence row + 1. The "x" in Selected is the mark that the ADD
// script and the templates pick rows by, and update stores it in the set.
void Mark(TableColumns& table, int row) {
    db::Recordset& set = *table.columns();
    set.setAbsolutePosition(row + 1);
    set.setValue(ColumnField::Selected, QStringLiteral("x"));
    set.update();
}

// Stands in for the synchronized servers: it keeps each statement and its ask flag, and runs the
// during callback inside the execution so a test can try a second edit while one is running.
// forEachOtherServer does nothing.
class RecordingServers : public SynchronizedServers {
public:
    std::function<void()> during;
    QStringList ran;
    std::vector<bool> asked;
    std::shared_ptr<db::Recordset> executeOnAll(const QString& statement, bool ask) override {
        ran << statement;
        asked.push_back(ask);
        if (during) during();
        return std::make_shared<db::Recordset>();
    }
    void forEachOtherServer(const std::function<void()>&) override {}
};

// Installs a ScriptedConnection as the current connection: connected, server DEV, user SCOTT. The
// owner named in the expected statements comes from these rows.
class TableColumnsTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        auto server = std::make_unique<ScriptedConnection>();
        // The raw pointer is taken before the move empties the unique_ptr. It stays usable only
        // while the connection record holds the connection.
        server_ = server.get();
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = std::move(server);
        cc.connected = true;
        cc.server = QStringLiteral("DEV");
        cc.user = QStringLiteral("SCOTT");
    }
    void TearDown() override {
        // Resetting the context before the data folder teardown also drops the scripted connection
        // and any dictionary options or synchronized servers a test set.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    ScriptedConnection& server() { return *server_; }
    // Only statements sent since the last clearCalls, which tests call to isolate one step.
    QStringList sent() const { return server_->statements(); }

    // ABC_DEFG_01 of SCOTT: a key, a mandatory commented name and a mandatory relation.
    void loadOrderTable(TableColumns& table, const QString& name = QStringLiteral("ABC_DEFG_01")) {
        // All three columns have null$ 1, so all are NOT NULL. The apostrophe in NAME's comment
        // shows quote doubling in the scripts, and the ID_ and RELA_ names drive the key and
        // foreign key.
        server().answerQuery(kColumnQuery, ColumnRows({
                                               {"ID_ABCDEFG01", 2, 10, 0, 22, 1, 1, Null},
                                               {"NAME", 1, Null, Null, 30, 1, 2, "it's the name"},
                                               {"RELA_XYZWVUT02", 2, 10, 0, 22, 1, 3, Null},
                                           }));
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
        // after a failed load.
        ASSERT_TRUE(table.LoadColumns(Table("SCOTT", name)));
    }

private:
    ScriptedConnection* server_ = nullptr;
};

// ---- the column set ----

TEST_F(TableColumnsTest, ColumnSetFromTheDictionaryQuery) {
    // Seven rows: a hidden SYS_NC column and type code 200 test the edges. Types 1, 2 and 12 show
    // as Varchar2, Number and Date. Number uses precision and scale (10,2), drops a zero scale,
    // falls back to the length 22 with no precision, and the unknown code leaves an empty type
    // name before " ( 10 )".
    server().answerQuery(kColumnQuery, ColumnRows({
                                           {"NAME", 1, Null, Null, 30, 1, 1, "nombre"},
                                           {"AMOUNT", 2, 10, 2, 22, 0, 2, Null},
                                           {"ID_X", 2, 10, 0, 22, 1, 3, Null},
                                           {"SYS_NC00005$", 1, Null, Null, 4000, 0, 4, Null},
                                           {"QTY", 2, Null, Null, 22, 0, 5, Null},
                                           {"FECHA", 12, Null, Null, 7, 0, 6, Null},
                                           {"ODD", 200, Null, Null, 10, 0, 7, Null},
                                       }));
    // Only the sys. prefix sets useSysObj; the column query stays the same for all four settings.
    for (const char* prefix : {"DBA", "ALL", "USER", "sys.DBA"}) {
        SCOPED_TRACE(prefix);
        CurrentDictionaryOptions().prefix = QString::fromLatin1(prefix);
        CurrentDictionaryOptions().useSysObj = QString::fromLatin1(prefix).startsWith(QLatin1String("sys."));
        // One scripted answer to the column query serves all four loads.
        server().clearCalls();
        TableColumns table;
        ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "EMP")));
        EXPECT_EQ(sent(), QStringList{kColumnQuery}) << "the base tables whatever the views";
        const db::Recordset& set = *table.columns();
        // Seven rows in, six out: the dropped SYS_NC row leaves a gap in the ColIDs, which keep
        // col# 5, 6 and 7.
        ASSERT_EQ(set.recordCount(), 6) << "the hidden SYS_NC column is left out";
        const struct {
            const char* name;
            const char* dataType;
            const char* notNull;
            int colId;
        } expected[] = {
            {"NAME", "Varchar2 ( 30 )", "NOT NULL", 1},
            {"AMOUNT", "Number ( 10,2 )", "", 2},
            {"ID_X", "Number ( 10 )", "NOT NULL", 3},
            {"QTY", "Number ( 22 )", "", 5},
            {"FECHA", "Date", "", 6},
            {"ODD", " ( 10 )", "", 7},
        };
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(expected[row].name);
            EXPECT_EQ(Cell(table, row, ColumnField::Colname), expected[row].name);
            EXPECT_EQ(Cell(table, row, ColumnField::DataType), expected[row].dataType);
            // null$ 1 shows as "NOT NULL" and 0 as an empty string.
            EXPECT_EQ(Cell(table, row, ColumnField::NotNull), expected[row].notNull);
            EXPECT_EQ(Cell(table, row, ColumnField::ColID).toInt(), expected[row].colId);
            // Rows start unmarked with a single blank, not an empty string.
            EXPECT_EQ(Cell(table, row, ColumnField::Selected), " ");
            // The foreign key count stays null until LoadKeys runs.
            EXPECT_TRUE(set.valueAt(row, set.fieldIndex(ColumnField::FKCount)).isNull());
        }
        EXPECT_EQ(Cell(table, 0, ColumnField::Comment), "nombre");
    }
}

// The error text from the server reaches the dialog, and the false return is what keeps the window
// from opening.
TEST_F(TableColumnsTest, AFailedColumnQueryIsReportedAndRefusesTheWindow) {
    server().answerError(kColumnQuery, QStringLiteral("ORA-00942: table or view does not exist"));
    TableColumns table;
    EXPECT_FALSE(table.LoadColumns(Table("SCOTT", "EMP")));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ORA-00942")));
}

// ---- keys ----

TEST_F(TableColumnsTest, KeysMarkColumnsAndDescribeTheConstraints) {
    server().answerQuery(kColumnQuery, ColumnRows({
                                           {"ID_X", 2, 10, 0, 22, 1, 1, Null},
                                           {"NAME", 1, Null, Null, 30, 1, 2, Null},
                                           {"RELA_A", 2, 10, 0, 22, 0, 3, Null},
                                           {"RELA_B", 2, 10, 0, 22, 0, 4, Null},
                                       }));
    // The comments on the groups below name the cases: a key that is off, a key over two columns,
    // a column in two foreign keys, and a check over two columns.
    server().answerQuery(kKeyQuery, KeyRows({
                                        // A disabled primary key.
                                        {10, 2, 1, 1, "PK_X", Null, Null, 0, Null},
                                        // A two-column foreign key with a delete rule.
                                        {20, 4, 1, 3, "FK_X_AB", Null, 555, 1, "CASCADE"},
                                        {20, 4, 2, 4, "FK_X_AB", Null, 555, 1, "CASCADE"},
                                        // A disabled foreign key on a column already in one.
                                        {21, 4, 1, 3, "FK_X_D", Null, 556, 0, Null},
                                        // A check on two columns comes once.
                                        {40, 1, 1, 2, "CK_NAME", "NAME <> ID_X", Null, 1, Null},
                                        {40, 1, 2, 1, "CK_NAME", "NAME <> ID_X", Null, 1, Null},
                                        {50, 3, 1, 2, "UK_NAME", Null, Null, 1, Null},
                                    }));
    server().answerQuery(kCommentQuery, Rows({{"COMMENT$", db::Type::VarChar}}, {{"Tabla de prueba"}}));
    // The referenced object ids of the three listed constraints, 555, 556 and 0 for the unique
    // key, become the IN list.
    const QString tablesQuery =
        QStringLiteral("Select obj#, name from sys.obj$\r\n where obj# in (555,556,0)\r\n order by name");
    server().answerQuery(
        tablesQuery, Rows({{"OBJ#", db::Type::Integer}, {"NAME", db::Type::VarChar}}, {{555, "DEPT"}, {556, "EMP"}}));
    TableColumns table;
    // The caption becomes the root text of the constraint tree.
    table.setCaption(QStringLiteral("TABLE SCOTT.XYZ_ABCD_01"));
    ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "XYZ_ABCD_01")));
    EXPECT_TRUE(table.EnableDisableScript(true).isEmpty()) << "nothing before the keys are read";
    server().clearCalls();

    // Three queries, in this order: keys, the table comment, then the names of the referenced
    // tables.
    const QString report = table.LoadKeys();
    EXPECT_EQ(sent(), (QStringList{kKeyQuery, kCommentQuery, tablesQuery}));
    EXPECT_TRUE(table.keysLoaded());

    // The primary key is disabled (ENABLED 0), so its mark is "(PK)"; an enabled one gives "PK",
    // as in the next test.
    EXPECT_EQ(Cell(table, 0, ColumnField::PK), "(PK)");
    // RELA_A is in FK_X_AB and FK_X_D, so 2; RELA_B is only in FK_X_AB, so 1. NAME gets nothing
    // from its check and unique key, so only foreign keys are counted.
    EXPECT_EQ(Cell(table, 2, ColumnField::FKCount), "2");
    EXPECT_EQ(Cell(table, 3, ColumnField::FKCount), "1");
    EXPECT_EQ(Cell(table, 1, ColumnField::FKCount), "");

    // Only foreign and unique keys are listed, one entry per con#. The delete rule follows the
    // first column, and a disabled key gets " (Disabled)".
    ASSERT_EQ(table.constraints().size(), 3u);
    EXPECT_EQ(table.constraints()[0].text, "20/FK_X_AB : RELA_A,  * ON DELETE CASCADE, RELA_B");
    EXPECT_EQ(table.constraints()[0].referenced, 555);
    EXPECT_EQ(table.constraints()[1].text, "21/FK_X_D (Disabled) : RELA_A, ");
    EXPECT_EQ(table.constraints()[2].text, "50/UK_NAME : NAME, ");
    EXPECT_EQ(table.constraints()[2].referenced, 0);

    // One section per foreign key with its referenced table name, then the unique key in lower
    // case, the primary key, and the check once with its condition lower-cased.
    EXPECT_EQ(report,
              "\r\nFK FK_X_AB :\r\n\tRELA_A,  * ON DELETE CASCADE, RELA_B -> Table DEPT\r\n"
              "\r\nFK FK_X_D (Disabled) :\r\n\tRELA_A,  -> Table EMP\r\n"
              "\r\nUNIQUE KEY\r\n\tuk_name : name, \r\n"
              "\r\nPrimary Key:\r\n\tPK_X: ID_X\r\n"
              "\r\nCheck Constraints:\r\n\tCK_NAME: name <> id_x\r\n");
    // Only foreign keys get ENABLE or DISABLE, whether or not they are on now. Owner, table and
    // constraint names are lower-cased, and each statement ends in the --*-- separator.
    EXPECT_EQ(table.EnableDisableScript(true),
              "Alter table scott.xyz_abcd_01\r\nENABLE Constraint fk_x_ab\r\n--*--\r\n"
              "Alter table scott.xyz_abcd_01\r\nENABLE Constraint fk_x_d\r\n--*--\r\n");
    EXPECT_TRUE(table.EnableDisableScript(false).contains(QStringLiteral("DISABLE Constraint fk_x_d")));
    // Unlike the enable script, the drop script keeps names in upper case.
    EXPECT_EQ(table.dropCheckScript(), "ALTER TABLE SCOTT.XYZ_ABCD_01\r\nDROP Constraint CK_NAME\r\n");

    std::vector<std::tuple<QString, QString, QString>> tree;
    // The tree is flattened to key, parent and text for comparison.
    for (const ConstraintNode& node : table.constraintTree()) tree.emplace_back(node.key, node.parent, node.text);
    // The root text adds "-- " and the table comment. Foreign key nodes are keyed by their text
    // with a trailing blank and have a child naming the referenced table; the unique key node has
    // an empty key.
    EXPECT_EQ(tree, (std::vector<std::tuple<QString, QString, QString>>{
                        {"root", "", "TABLE SCOTT.XYZ_ABCD_01-- Tabla de prueba"},
                        {"constr", "root", "Constraints"},
                        {"FK_X_AB ", "constr", "Foreign Key FK_X_AB "},
                        {"", "FK_X_AB ", "references Table DEPT"},
                        {"FK_X_D (Disabled) ", "constr", "Foreign Key FK_X_D (Disabled) "},
                        {"", "FK_X_D (Disabled) ", "references Table EMP"},
                        {"", "constr", "Unique Key UK_NAME : NAME, "},
                    }));
}

// With no foreign or unique key, no Constraints node is made. Only the root remains, holding the
// caption alone.
TEST_F(TableColumnsTest, ATableWithoutForeignOrUniqueKeysHasNoConstraintsNode) {
    server().answerQuery(kColumnQuery, ColumnRows({{"ID_X", 2, 10, 0, 22, 1, 1, Null}}));
    server().answerQuery(kKeyQuery, KeyRows({{10, 2, 1, 1, "PK_X", Null, Null, 1, Null}}));
    TableColumns table;
    table.setCaption(QStringLiteral("TABLE SCOTT.T"));
    ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "T")));
    // The check and foreign key sections are absent, not empty.
    EXPECT_EQ(table.LoadKeys(), "\r\nPrimary Key:\r\n\tPK_X: ID_X\r\n");
    EXPECT_EQ(Cell(table, 0, ColumnField::PK), "PK");
    ASSERT_EQ(table.constraintTree().size(), 1u);
    EXPECT_EQ(table.constraintTree()[0].text, "TABLE SCOTT.T");
    EXPECT_TRUE(table.EnableDisableScript(true).isEmpty());
    EXPECT_TRUE(table.dropCheckScript().isEmpty());
}

// Ctrl+K pressed again: the marks are those of the keys read now, not added to the last ones.
TEST_F(TableColumnsTest, KeysLoadedAgainMarkWhatTheServerHasNow) {
    server().answerQuery(kColumnQuery, ColumnRows({
                                           {"ID_X", 2, 10, 0, 22, 1, 1, Null},
                                           {"RELA_A", 2, 10, 0, 22, 0, 2, Null},
                                       }));
    server().answerQuery(kKeyQuery, KeyRows({
                                        {10, 2, 1, 1, "PK_X", Null, Null, 1, Null},
                                        {20, 4, 1, 2, "FK_X_A", Null, 555, 1, Null},
                                        {21, 4, 1, 2, "FK_X_B", Null, 556, 1, Null},
                                    }));
    // Between the two loads the primary key and one foreign key were dropped.
    server().answerQuery(kKeyQuery, KeyRows({{20, 4, 1, 2, "FK_X_A", Null, 555, 1, Null}}));
    TableColumns table;
    ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "T")));
    table.LoadKeys();
    EXPECT_EQ(Cell(table, 0, ColumnField::PK), "PK");
    EXPECT_EQ(Cell(table, 1, ColumnField::FKCount), "2");
    table.LoadKeys();
    // The PK mark is cleared and the count is recounted from 2 to 1, not added to.
    EXPECT_EQ(Cell(table, 0, ColumnField::PK), "");
    EXPECT_EQ(Cell(table, 1, ColumnField::FKCount), "1");
    EXPECT_EQ(table.constraints().size(), 1u);
    // The marks are written without leaving edits pending in the set.
    EXPECT_FALSE(table.columns()->hasPendingChanges()) << "the marks are not edits to save";
}

// The dialog names the action, "Show FK & Constraints", next to the server's error text.
TEST_F(TableColumnsTest, AKeyQueryErrorIsReportedUnderItsPosition) {
    server().answerQuery(kColumnQuery, ColumnRows({{"ID_X", 2, 10, 0, 22, 1, 1, Null}}));
    server().answerError(kKeyQuery, QStringLiteral("ORA-01031: insufficient privileges"));
    TableColumns table;
    ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "T")));
    table.LoadKeys();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Show FK & Constraints")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ORA-01031")));
}

// ---- scripts ----

TEST_F(TableColumnsTest, CreateScriptOfKeyNameAndRelation) {
    // Column names are lower-cased. NOT NULL constraints are named NL_ plus the column, with the
    // table name without underscores (ABCDEFG01) inserted for the RELA_ column. With only the
    // column query answered, the primary key is on ID_ABCDEFG01, and RELA_XYZWVUT02 references
    // XYZ_WVUT_02 (ID_XYZWVUT02). The apostrophe is doubled.
    TableColumns table;
    loadOrderTable(table);
    EXPECT_EQ(
        table.ColumnsScript(QStringLiteral("CREATE")),
        "CREATE TABLE SCOTT.ABC_DEFG_01\r\n(\r\n"
        "   id_abcdefg01 Number ( 10 ) constraint NL_id_abcdefg01 not NULL\r\n"
        "  ,name Varchar2 ( 30 ) constraint NL_name not NULL\r\n"
        "  ,rela_xyzwvut02 Number ( 10 ) constraint NL_ABCDEFG01_rela_xyzwvut02 not NULL\r\n"
        ")\r\n--*--\r\n"
        "ALTER TABLE SCOTT.ABC_DEFG_01\r\n ADD CONSTRAINT PK_ABCDEFG01\r\n PRIMARY KEY ( id_abcdefg01 )\r\n--*--\r\n"
        "COMMENT ON COLUMN SCOTT.ABC_DEFG_01.name\r\n is 'it''s the name'\r\n--*--\r\n"
        "\r\nALTER TABLE SCOTT.ABC_DEFG_01\r\nadd CONSTRAINT FK_ABCDEFG01_XYZWVUT02\r\n"
        "\tForeign Key (RELA_XYZWVUT02)\r\n\tReferences XYZ_WVUT_02 (ID_XYZWVUT02)\r\n--*--\r\n"
        "CREATE PUBLIC SYNONYM ABC_DEFG_01 for SCOTT.ABC_DEFG_01\r\n--*--");
}

// ADD takes the marked rows (here NAME, with its comment). ADDNEW takes the added row even though
// it is unmarked, keeping its type as typed and without NOT NULL.
TEST_F(TableColumnsTest, AddScriptsTakeMarkedOrNewRows) {
    TableColumns table;
    loadOrderTable(table);
    Mark(table, 1);
    db::Recordset& set = *table.columns();
    set.addNew();
    set.setValue(ColumnField::Selected, QStringLiteral(" "));
    set.setValue(ColumnField::Colname, QStringLiteral("NOTA"));
    set.setValue(ColumnField::DataType, QStringLiteral("Varchar2(200)"));
    set.update();
    EXPECT_EQ(
        table.ColumnsScript(QStringLiteral("ADD")),
        "ALTER TABLE SCOTT.ABC_DEFG_01\r\n ADD \r\n(\r\n   name Varchar2 ( 30 ) constraint NL_name not NULL\r\n)\r\n"
        "--*--\r\nCOMMENT ON COLUMN SCOTT.ABC_DEFG_01.name\r\n is 'it''s the name'\r\n--*--\r\n");
    EXPECT_EQ(table.ColumnsScript(QStringLiteral("ADDNEW")),
              "ALTER TABLE SCOTT.ABC_DEFG_01\r\n ADD \r\n(\r\n   nota Varchar2(200)\r\n)\r\n--*--");
}

// A plain ODBC source: the columns are a result's fields, added one statement each.
TEST_F(TableColumnsTest, WithoutADictionaryFieldsAreTheColumnsAddedOneStatementEach) {
    // With neither an Oracle nor a SQLite engine, the columns are the fields of an empty result.
    // Types come from the field types, and ColIDs count positions from 1.
    CurrentConnection().engine = ServerEngine::Other;
    server().answerQuery(QStringLiteral("select * from T where 1=0"),
                         Rows({{"ID_T", db::Type::Integer}, {"A", db::Type::VarChar}, {"B", db::Type::DBDate}}, {}));
    TableColumns table;
    // The owner is empty, so the scripts name the table as T alone.
    ASSERT_TRUE(table.LoadColumns(Table("", "T")));
    EXPECT_EQ(Cell(table, 0, ColumnField::DataType), "Integer");
    EXPECT_EQ(Cell(table, 1, ColumnField::DataType), "Varchar");
    EXPECT_EQ(Cell(table, 2, ColumnField::DataType), "Date");
    EXPECT_EQ(Cell(table, 2, ColumnField::ColID), "3");
    Mark(table, 1);
    Mark(table, 2);
    // Each marked column gets its own ALTER statement, with tabs and a trailing ";". In CREATE,
    // ID_T gets PRIMARY KEY because it is ID_ plus the table name.
    EXPECT_EQ(table.ColumnsScript(QStringLiteral("ADD")),
              "ALTER TABLE T\r\n ADD a\tVarchar\t;\r\n--*--\r\nALTER TABLE T\r\n ADD b\tDate\t;\r\n--*--");
    EXPECT_EQ(table.ColumnsScript(QStringLiteral("CREATE")),
              "CREATE TABLE T\r\n(\r\n   id_t Integer\r\nPRIMARY KEY\r\n  ,a Varchar\r\n  ,b Date\r\n)\r\n--*--");
}

// Without an entry the key column is ID_ plus the table name. The "Key Columns" section of the
// options file overrides it, and the lookup ignores the case of the name.
TEST_F(TableColumnsTest, KeyColumnsOfTheSiteTableComeFromTheOptionsFile) {
    App().optionsFile = dataPath(QStringLiteral("Options.ini"));
    EXPECT_EQ(KeyColumnOf(QStringLiteral("GENPAIS01")), "ID_GENPAIS01");
    IniWrite(QStringLiteral("Key Columns"), QStringLiteral("GENPAIS01"), QStringLiteral("COD_PAIS"), App().optionsFile);
    EXPECT_EQ(KeyColumnOf(QStringLiteral("genpais01")), "COD_PAIS");
    EXPECT_EQ(KeyColumnOf(QStringLiteral("VENCLIE01")), "ID_VENCLIE01");
    TableColumns table;
    loadOrderTable(table, QStringLiteral("VEN_PEDI_01"));
    // The foreign key takes the overriding key column, COD_PAIS, and the table GEN_PAIS_01 from
    // RELA_GENPAIS01.
    EXPECT_EQ(table.RelationFkScript(QStringLiteral("RELA_GENPAIS01")),
              "\r\nALTER TABLE SCOTT.VEN_PEDI_01\r\nadd CONSTRAINT FK_VENPEDI01_GENPAIS01\r\n"
              "\tForeign Key (RELA_GENPAIS01)\r\n\tReferences GEN_PAIS_01 (COD_PAIS)");
}

TEST_F(TableColumnsTest, FullDdlReadsKeysIndexesAndTriggersThroughTheChosenViews) {
    // The index query gets the sys. prefix only when useSysObj is set, while the trigger query
    // uses the prefix as it stands, so sys.DBA gives sys.DBA_Triggers.
    for (const char* p : {"DBA", "ALL", "sys.DBA"}) {
        const QString prefix = QString::fromLatin1(p);
        SCOPED_TRACE(p);
        CurrentDictionaryOptions().prefix = prefix;
        CurrentDictionaryOptions().useSysObj = prefix.startsWith(QLatin1String("sys."));
        const QString sys = CurrentDictionaryOptions().useSysObj ? QStringLiteral("sys.") : QString();
        const QString triggerQuery = "Select description,trigger_body from " + prefix +
                                     "_Triggers\r\n where table_owner = 'SCOTT' and table_name='ABC_DEFG_01_HIST'";
        // The trigger body has LF line ends and a trailing NUL character. The expected DDL shows
        // CRLF and no NUL, and the description becomes the CREATE TRIGGER line.
        server().answerQuery(triggerQuery,
                             Rows({{"DESCRIPTION", db::Type::VarChar}, {"TRIGGER_BODY", db::Type::VarChar}},
                                  {{"T1 before insert on x\n", QStringLiteral("begin\nnull;\nend;") + QChar(0)}}));
        TableColumns table;
        loadOrderTable(table, QStringLiteral("ABC_DEFG_01_HIST"));
        // Cleared so that sent() lists only getDDL's queries: keys, comment, indexes and triggers.
        server().clearCalls();
        const QString ddl = table.getDDL();
        EXPECT_EQ(sent(), (QStringList{
                              kKeyQuery,
                              kCommentQuery,
                              "Select * from " + sys +
                                  "all_indexes where table_owner='SCOTT' and Table_name='ABC_DEFG_01_HIST'",
                              triggerQuery,
                          }));
        EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE SCOTT.ABC_DEFG_01_HIST\r\n")));
        // The synonym and the sequence are named after ABC_DEFG_01, without the _HIST suffix,
        // while the table keeps its full name.
        EXPECT_TRUE(ddl.endsWith(
            QStringLiteral("CREATE PUBLIC SYNONYM ABC_DEFG_01 for SCOTT.ABC_DEFG_01_HIST\r\n--*--\r\n\r\n--Indexes:\r\n"
                           "--secuencia default\r\nCREATE SEQUENCE SCOTT.S_ABCDEFG01\r\n INCREMENT BY 1\r\n START WITH "
                           " 1\r\n MINVALUE 1\r\n"
                           " MAXVALUE 9999999999\r\n NOCYCLE NOORDER CACHE 20\r\n\r\n--*--\r\n"
                           "\r\n\r\nCREATE TRIGGER T1 before insert on x\r\nbegin\r\nnull;\r\nend;\r\n--*--\r\n")))
            << ddl.toStdString();
    }
}

// CellEditStatement only builds the statement. Names are in upper case here, unlike the scripts. A
// NotNull value that is empty or "null" gives NULL, and any other value gives a named NOT NULL
// constraint; Colname and Selected edits give no statement.
TEST_F(TableColumnsTest, CellEditsGiveAlterStatements) {
    TableColumns table;
    loadOrderTable(table);
    const struct {
        int row;
        const char* field;
        const char* value;
        const char* statement;
    } cases[] = {
        {1, "DataType", "Varchar2(60)", "ALTER TABLE SCOTT.ABC_DEFG_01 MODIFY ( NAME Varchar2(60))"},
        {1, "NotNull", "", "ALTER TABLE SCOTT.ABC_DEFG_01 MODIFY ( NAME NULL )"},
        {1, "NotNull", "null", "ALTER TABLE SCOTT.ABC_DEFG_01 MODIFY ( NAME NULL )"},
        {1, "NotNull", "NOT NULL", "ALTER TABLE SCOTT.ABC_DEFG_01\r\n MODIFY NAME\r\n Constraint NL_NAME NOT NULL"},
        {2, "NotNull", "x",
         "ALTER TABLE SCOTT.ABC_DEFG_01\r\n MODIFY RELA_XYZWVUT02\r\n Constraint NL_ABCDEFG01_RELA_XYZWVUT02 NOT NULL"},
        {1, "Comment", "el 'nombre'", "COMMENT ON COLUMN SCOTT.ABC_DEFG_01.NAME is 'el ''nombre'''"},
        {1, "Colname", "NOMBRE", ""},
        {1, "Selected", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        EXPECT_EQ(table.CellEditStatement(c.row, QString::fromLatin1(c.field), QString::fromUtf8(c.value)),
                  c.statement);
    }
    // The added row has index 3, after the three loaded ones.
    db::Recordset& set = *table.columns();
    set.addNew();
    set.setValue(ColumnField::Colname, QStringLiteral("NUEVA"));
    set.update();
    EXPECT_EQ(table.CellEditStatement(3, QStringLiteral("DataType"), QStringLiteral("Date")), "")
        << "a column not yet created is not altered";

    // ID_ names, in any case, always get Number(10). RELA_ names get it only while no type is
    // given, and other names get nothing.
    EXPECT_EQ(AddModeDefaultType(QStringLiteral("RELA_X"), QString()), "Number(10)");
    EXPECT_EQ(AddModeDefaultType(QStringLiteral("RELA_X"), QStringLiteral("Varchar2(3)")), "");
    EXPECT_EQ(AddModeDefaultType(QStringLiteral("id_x"), QStringLiteral("Varchar2(3)")), "Number(10)");
    EXPECT_EQ(AddModeDefaultType(QStringLiteral("NAME"), QString()), "");
}

TEST_F(TableColumnsTest, CellEditsRunOnTheSynchronizedServersOnce) {
    TableColumns table;
    loadOrderTable(table);
    // With no synchronized servers set, the edit is refused and the dialog names them and ACU.
    EXPECT_FALSE(table.EditCell(1, QStringLiteral("DataType"), QStringLiteral("Varchar2(60)")));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ACU")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Execution on synchronized servers")));

    RecordingServers servers;
    App().synchronizedServers = &servers;
    // nested starts true, so the expectation below also proves the callback ran and was refused.
    bool nested = true;
    servers.during = [&] { nested = table.EditCell(1, QStringLiteral("Comment"), QStringLiteral("otra")); };
    EXPECT_TRUE(table.EditCell(1, QStringLiteral("DataType"), QStringLiteral("Varchar2(60)")));
    EXPECT_FALSE(nested) << "an edit arriving while one runs is ignored";
    EXPECT_EQ(servers.ran, QStringList{"ALTER TABLE SCOTT.ABC_DEFG_01 MODIFY ( NAME Varchar2(60))"});
    // The statement runs once, with ask set to true.
    EXPECT_EQ(servers.asked, std::vector<bool>{true});
    servers.during = nullptr;
    // An edit with no statement returns false and runs nothing.
    EXPECT_FALSE(table.EditCell(1, QStringLiteral("Colname"), QStringLiteral("X")));
    EXPECT_EQ(servers.ran.size(), 1);
}

// ---- indexes and constraint templates ----

void AnswerIndexes(ScriptedConnection& server) {
    // Three indexes of table ABC. The third belongs to schema IDX, is NONUNIQUE and UNUSABLE, and
    // lives in a different tablespace.
    server.answerQuery(QStringLiteral("Select * from all_indexes where table_owner='SCOTT' and Table_name='ABC'"),
                       Rows({{"OWNER", db::Type::VarChar},
                             {"INDEX_NAME", db::Type::VarChar},
                             {"UNIQUENESS", db::Type::VarChar},
                             {"STATUS", db::Type::VarChar},
                             {"INDEX_TYPE", db::Type::VarChar},
                             {"TABLESPACE_NAME", db::Type::VarChar}},
                            {{"SCOTT", "PK_ABC", "UNIQUE", "VALID", "NORMAL", "USERS"},
                             {"SCOTT", "UK_ABC", "UNIQUE", "VALID", "NORMAL", "INDX"},
                             {"IDX", "IX_ABC_F", "NONUNIQUE", "UNUSABLE", "NORMAL", "INDX"}}));
}

// arg with two strings fills %1 with the index and %2 with the owner.
QString ColumnsOfIndex(const char* index, const char* owner = "SCOTT") {
    return QStringLiteral(
               "Select column_name, descend from sys.all_ind_columns where index_owner='%2' and "
               "INDEX_name='%1' order by column_position")
        .arg(QString::fromLatin1(index), QString::fromLatin1(owner));
}

TEST_F(TableColumnsTest, IndexDescriptionHidesTheSingleKeyIndexUnlessAsked) {
    AnswerIndexes(server());
    const auto columnsOf = [](const char* index, const char* owner = "SCOTT") { return ColumnsOfIndex(index, owner); };
    const auto names = [](std::initializer_list<QVariantList> rows) {
        return Rows({{"COLUMN_NAME", db::Type::VarChar}, {"DESCEND", db::Type::VarChar}}, rows);
    };
    server().answerQuery(columnsOf("PK_ABC"), names({{"ID_X", "ASC"}}));
    server().answerQuery(columnsOf("UK_ABC"), names({{"ID_X", "ASC"}, {"NAME", "ASC"}}));
    // An index of another schema: its columns are read under its own owner.
    server().answerQuery(columnsOf("IX_ABC_F", "IDX"), names({{"FECHA", "ASC"}}));

    // UNIQUE is written for a unique index, and nothing, leaving two blanks, for a nonunique one.
    // Each index is named with its own owner but built on SCOTT.ABC.
    const QString unique = QStringLiteral(
        "\r\n\r\n--UK_ABC, Status:VALID, Type:NORMAL\r\ncreate UNIQUE index \r\n"
        "SCOTT.UK_ABC ON SCOTT.ABC(\r\n\tID_X,NAME\r\n                 ) TABLESPACE INDX\r\n--*--");
    const QString plain = QStringLiteral(
        "\r\n\r\n--IX_ABC_F, Status:UNUSABLE, Type:NORMAL\r\ncreate  index \r\n"
        "IDX.IX_ABC_F ON SCOTT.ABC(\r\n\tFECHA\r\n                 ) TABLESPACE INDX\r\n--*--");
    // PK_ABC, the single-column index on the key, is left out of the text, yet its rebuild
    // statement stays.
    const IndexDescription without = DescribeIndexes(QStringLiteral("SCOTT"), QStringLiteral("ABC"), false);
    EXPECT_EQ(without.text, "--Indexes:" + unique + plain);
    EXPECT_EQ(without.rebuildScript,
              "ALTER INDEX SCOTT.PK_ABC REBUILD \r\n--*--\r\nALTER INDEX SCOTT.UK_ABC REBUILD "
              "\r\n--*--\r\nALTER INDEX IDX.IX_ABC_F REBUILD ");
    const IndexDescription with = DescribeIndexes(QStringLiteral("SCOTT"), QStringLiteral("ABC"), true);
    EXPECT_TRUE(with.text.startsWith(QStringLiteral("--Indexes:\r\n\r\n--PK_ABC, Status:VALID")));
    EXPECT_TRUE(with.text.endsWith(unique + plain));
}

// PK_ABC's column rows lack DESCEND, and UK_ABC's columns fail. Nothing from the failing index on
// is described, and the dialog names the "Describe Indexes" action.
TEST_F(TableColumnsTest, IndexDescriptionStopsAtAnError) {
    AnswerIndexes(server());
    server().answerQuery(ColumnsOfIndex("PK_ABC"), Rows({{"COLUMN_NAME", db::Type::VarChar}}, {{"ID_X"}}));
    server().answerError(ColumnsOfIndex("UK_ABC"), QStringLiteral("ORA-01031: insufficient privileges"));
    const IndexDescription failed = DescribeIndexes(QStringLiteral("SCOTT"), QStringLiteral("ABC"), true);
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("--Indexes:\r\n\r\n--PK_ABC")));
    EXPECT_FALSE(failed.text.contains(QStringLiteral("UK_ABC"))) << "the description stops at the error";
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Describe Indexes")));
}

// The MOVE statement comes before a rebuild of each index that the index query returns.
TEST_F(TableColumnsTest, MoveAndRebuildDescribesTheIndexesFirst) {
    server().answerQuery(
        QStringLiteral("Select * from all_indexes where table_owner='SCOTT' and Table_name='ABC_DEFG_01'"),
        Rows({{"OWNER", db::Type::VarChar}, {"INDEX_NAME", db::Type::VarChar}}, {{"SCOTT", "IX_1"}}));
    TableColumns table;
    loadOrderTable(table);
    EXPECT_EQ(table.MoveAndRebuildScript(),
              " ALTER TABLE SCOTT.ABC_DEFG_01 MOVE\r\n--*--\r\nALTER INDEX SCOTT.IX_1 REBUILD ");
}

// Columns ID_ABC and FECHA are marked. The index name joins ID and FECHA after IX_ABC, and the
// tablespace comes from the argument.
TEST_F(TableColumnsTest, TemplatesOnMarkedColumns) {
    server().answerQuery(kColumnQuery, ColumnRows({
                                           {"ID_ABC", 2, 10, 0, 22, 1, 1, Null},
                                           {"NAME", 1, Null, Null, 30, 1, 2, Null},
                                           {"FECHA", 12, Null, Null, 7, 0, 3, Null},
                                       }));
    TableColumns table;
    ASSERT_TRUE(table.LoadColumns(Table("SCOTT", "ABC")));
    Mark(table, 0);
    Mark(table, 2);
    EXPECT_EQ(
        table.CreateIndexTemplate(1, QStringLiteral("INDX")),
        "CREATE [UNIQUE] INDEX SCOTT.IX_ABC_ID_FECHA\r\n ON SCOTT.ABC(\r\n\tID_ABC,FECHA\r\n\t)\r\nTABLESPACE INDX");
    // The unique template lower-cases columns and puts a comma before each one after the first;
    // the check template joins them with "and".
    EXPECT_EQ(table.UniqueConstraintTemplate(1),
              "ALTER TABLE SCOTT.ABC\r\nADD CONSTRAINT UK_ABC_[xxxx]\r\nUNIQUE (\r\n\tid_abc\r\n\t,fecha\r\n\t)");
    EXPECT_EQ(table.CheckConstraintTemplate(1),
              "ALTER TABLE SCOTT.ABC\r\nADD CONSTRAINT CN_ABC_[xxxx]\r\nCHECK (\r\n"
              "\tid_abc = xxxx\r\n\tand fecha = xxxx\r\n\t)");

    // The same column answer serves this second load, in which no row is marked.
    TableColumns unmarked;
    ASSERT_TRUE(unmarked.LoadColumns(Table("SCOTT", "ABC")));
    EXPECT_EQ(unmarked.UniqueConstraintTemplate(1),
              "ALTER TABLE SCOTT.ABC\r\nADD CONSTRAINT UK_ABC_[xxxx]\r\nUNIQUE (\r\n\tname\r\n\t)")
        << "with no row marked the current row is";
    // The template marks the row it used.
    EXPECT_EQ(Cell(unmarked, 1, ColumnField::Selected), "x");
}

TEST_F(TableColumnsTest, ForeignKeyTemplateForEachMarkedRelation) {
    TableColumns table;
    loadOrderTable(table);
    Mark(table, 2);
    // With -1, one foreign key per marked RELA_ row.
    EXPECT_EQ(table.ForeignKeyTemplate(-1),
              "\r\nALTER TABLE SCOTT.ABC_DEFG_01\r\nadd CONSTRAINT FK_ABCDEFG01_XYZWVUT02\r\n"
              "\tForeign Key (RELA_XYZWVUT02)\r\n\tReferences XYZ_WVUT_02 (ID_XYZWVUT02)");
}

// The pattern is upper-cased, with * as % and a % on each side, giving '%FK%DEPT%'; the number
// found, 77, picks the detail query.
TEST_F(TableColumnsTest, ExplainConstraintByNamePattern) {
    const QString numberQuery = QStringLiteral("Select con# from sys.con$\r\n where name like '%FK%DEPT%'");
    const QString detailQuery = QStringLiteral(
        "Select c.Type# Type \r\n , c.OBJ#, a.name o_name, ROBJ#, r.name r_name, RCON#\r\n , ENABLED, CONDLENGTH, "
        "CONDITION \r\n From\r\n sys.cdef$ c, sys.obj$ a, sys.obj$ r\r\n Where\r\n con# = 77\r\n and a.obj#(+) = "
        "c.obj#\r\n and r.obj#(+) = c.Robj#");
    server().answerQuery(numberQuery, Rows({{"CON#", db::Type::Integer}}, {{77}}));
    // The detail query is answered once per case, in turn.
    const struct {
        int type;
        const char* text;
    } cases[] = {
        {1, "Condicional:\r\nTabla: EMP\r\nSAL > 0"},
        {7, "Condicional:\r\nTabla: EMP\r\nSAL > 0"},
        {2, "Primary key:\r\nTabla: EMP"},
        {3, "Tipo U:\r\nTabla: EMP\r\nSAL > 0"},
        {4, "Tipo Relacional\r\nde EMP\r\na DEPT"},
        {5, "Tipo V:\r\nTabla: EMP\r\nSAL > 0"},
        {6, "Constraint not found"},
    };
    // Seven answers are queued, one per case, and read in the same order by the loop below.
    for (const auto& c : cases)
        server().answerQuery(detailQuery, Rows({{"TYPE", db::Type::Integer},
                                                {"O_NAME", db::Type::VarChar},
                                                {"R_NAME", db::Type::VarChar},
                                                {"CONDITION", db::Type::VarChar}},
                                               {{c.type, "EMP", "DEPT", "SAL > 0"}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        server().clearCalls();
        // Types 1 and 7 both give the condition text and 6 gives "Constraint not found"; the
        // detail query runs each time.
        EXPECT_EQ(ExplainConstraint(QStringLiteral("fk*dept")), c.text);
        EXPECT_EQ(sent(), (QStringList{numberQuery, detailQuery}));
    }
    server().clearCalls();
    // The quote is doubled in the LIKE pattern. With no number found, the detail query is never
    // sent.
    EXPECT_EQ(ExplainConstraint(QStringLiteral("nothing'here")), "Constraint not found");
    EXPECT_EQ(sent(), QStringList{"Select con# from sys.con$\r\n where name like '%NOTHING''HERE%'"});
}

// The name is upper-cased, an empty owner becomes the connected user SCOTT, and with the default
// prefix the DBA_objects lookup also filters on owner. The id found, 4711, drives the column
// query.
TEST_F(TableColumnsTest, TableDdlWithoutTheWindowFindsTheTableFirst) {
    const QString dbaLookup = QStringLiteral(
        "Select object_id ObjID from DBA_objects\r\n where object_name = 'ABC_DEFG_01'\r\n and object_type = "
        "'TABLE'\r\n and owner = 'SCOTT'");
    const QString userLookup = QStringLiteral(
        "Select object_id ObjID from USER_objects\r\n where object_name = 'NONE'\r\n and object_type = 'TABLE'");
    server().answerQuery(dbaLookup, Rows({{"OBJID", db::Type::Integer}}, {{4711}}));
    server().answerQuery(kColumnQuery, ColumnRows({{"ID_ABCDEFG01", 2, 10, 0, 22, 1, 1, Null}}));
    const std::optional<QString> ddl = TableCreateDDL(QStringLiteral("abc_defg_01"), QString());
    ASSERT_TRUE(ddl.has_value());
    EXPECT_TRUE(
        ddl->startsWith(QStringLiteral("CREATE TABLE SCOTT.ABC_DEFG_01\r\n(\r\n   id_abcdefg01 Number ( 10 )")));
    ASSERT_GE(sent().size(), 2);
    EXPECT_EQ(sent().mid(0, 2), (QStringList{dbaLookup, kColumnQuery}));
    EXPECT_TRUE(dialogs.shown.empty());

    // The USER lookup has no owner filter. A miss returns no value and reports the owner and name
    // in a "Code CREATE" dialog.
    CurrentDictionaryOptions().prefix = QStringLiteral("USER");
    server().clearCalls();
    EXPECT_FALSE(TableCreateDDL(QStringLiteral("NONE"), QStringLiteral("HR")).has_value());
    EXPECT_EQ(sent(), QStringList{userLookup});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Code CREATE");
    EXPECT_EQ(dialogs.last().text, "Table not found:\r\nHR.NONE");
}

// ---- end to end on SQLite ----

class SqliteTableDdlTest : public DataFolderTest {
protected:
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // EXPECT rather than ASSERT: a failed open is reported, but the connection is still returned.
    static std::unique_ptr<db::Connection> Open(const QString& path) {
        auto c = db::CreateSqliteConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(path), QString(), QString())) << c->errorText().toStdString();
        return c;
    }
    // name, declared type (SQLite spells some in capitals), not null and key position of each
    // column, and the references.
    static QStringList Shape(db::Connection& c, const QString& table) {
        // Names and types are upper-cased so that spelling case does not count. pk is the column's
        // position in the key, or 0.
        QStringList shape;
        auto info = c.openRecordset(QStringLiteral("PRAGMA table_info('%1')").arg(table));
        for (info->moveFirst(); info && !info->eof(); info->moveNext())
            shape << QStringLiteral("%1 %2 %3 %4")
                         .arg(info->value(QStringLiteral("name")).toString().toUpper(),
                              info->value(QStringLiteral("type")).toString().toUpper(),
                              info->value(QStringLiteral("notnull")).toString(),
                              info->value(QStringLiteral("pk")).toString());
        auto keys = c.openRecordset(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(table));
        for (keys->moveFirst(); keys && !keys->eof(); keys->moveNext())
            shape << QStringLiteral("%1 -> %2(%3)")
                         .arg(keys->value(QStringLiteral("from")).toString().toUpper(),
                              keys->value(QStringLiteral("table")).toString().toUpper(),
                              keys->value(QStringLiteral("to")).toString().toUpper());
        return shape;
    }
    // Splits on CRLF plus the statement separator and skips blank pieces, so each statement is
    // executed and checked alone.
    static void RunScript(db::Connection& c, const QString& script) {
        for (const QString& statement : script.split(kCrLf + kStatementSeparator)) {
            if (statement.trimmed().isEmpty()) continue;
            EXPECT_TRUE(c.execute(statement)) << statement.toStdString() << ": " << c.errorText().toStdString();
        }
    }
};

// Each demo table's DDL is run on an empty copy, and its columns, key positions and references are
// compared with the original's.
TEST_F(SqliteTableDdlTest, CreateScriptOfEachDemoTableRecreatesIt) {
    const QString demo = dataPath(QStringLiteral("demo.db3"));
    QString why;
    ASSERT_TRUE(CreateDemoDatabase(demo, &why)) << why.toStdString();
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = Open(demo);
    cc.connected = true;
    cc.explicitTransactions = true;
    cc.engine = ServerEngine::Sqlite;
    auto copy = Open(dataPath(QStringLiteral("copy.db3")));
    for (const char* name : {"GEN_PAIS_01", "VEN_CLIE_01", "INV_PROD_01", "VEN_PEDI_01", "VEN_PEDI_02"}) {
        const QString table = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        TableColumns columns;
        // Id 0 and an empty owner, as for any SQLite table.
        ASSERT_TRUE(columns.LoadColumns(Table(QString(), table, 0)));
        const QString ddl = columns.getDDL();
        EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" ("))) << ddl.toStdString();
        RunScript(*copy, ddl);
        const QStringList original = Shape(*cc.connection, table);
        EXPECT_FALSE(original.isEmpty());
        EXPECT_EQ(Shape(*copy, table), original) << ddl.toStdString();
    }
    EXPECT_TRUE(dialogs.shown.empty());
    TableColumns again;
    ASSERT_TRUE(again.LoadColumns(Table(QString(), QStringLiteral("VEN_PEDI_02"), 0)));
    // Without a window, TableCreateDDL gives the same text as getDDL.
    EXPECT_EQ(TableCreateDDL(QStringLiteral("VEN_PEDI_02"), QString()), std::optional<QString>(again.getDDL()));
    EXPECT_FALSE(TableCreateDDL(QStringLiteral("NO_SUCH_TABLE"), QString()).has_value());
    // The missing table returns no value and gives the only dialog.
    EXPECT_EQ(dialogs.shown.size(), 1u) << "a missing table is reported";
}

// Three new rows go through ADDNEW. RELA_GENPAIS01 also gets a reference to
// GEN_PAIS_01(ID_GENPAIS01), although that table is not in this file.
TEST_F(SqliteTableDdlTest, SeveralNewColumnsAreAllAdded) {
    const QString path = dataPath(QStringLiteral("work.db3"));
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = Open(path);
    cc.connected = true;
    cc.explicitTransactions = true;
    cc.engine = ServerEngine::Sqlite;
    ASSERT_TRUE(cc.connection->execute(QStringLiteral("create table T (ID_T integer primary key)")));
    TableColumns columns;
    ASSERT_TRUE(columns.LoadColumns(Table(QString(), QStringLiteral("T"), 0)));
    db::Recordset& set = *columns.columns();
    for (const char* added : {"NOTA", "RELA_GENPAIS01", "FECHA"}) {
        set.addNew();
        set.setValue(ColumnField::Colname, QString::fromLatin1(added));
        set.setValue(ColumnField::DataType, QString::fromLatin1(added) == QLatin1String("FECHA") ? "date" : "integer");
        set.update();
    }
    RunScript(*cc.connection, columns.ColumnsScript(QStringLiteral("ADDNEW")));
    EXPECT_EQ(Shape(*cc.connection, QStringLiteral("T")),
              (QStringList{"ID_T INTEGER 0 1", "NOTA INTEGER 0 0", "RELA_GENPAIS01 INTEGER 0 0", "FECHA DATE 0 0",
                           "RELA_GENPAIS01 -> GEN_PAIS_01(ID_GENPAIS01)"}));
}

}  // namespace

namespace {

TEST_F(SqliteTableDdlTest, KeyOfSeveralColumnsAndForeignKeyCounts) {
    const QString path = dataPath(QStringLiteral("work.db3"));
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = Open(path);
    cc.connected = true;
    cc.explicitTransactions = true;
    cc.engine = ServerEngine::Sqlite;
    // A key over two columns, where only the first column references another table.
    ASSERT_TRUE(cc.connection->execute(QStringLiteral(
        "create table VEN_PEDI_03 (RELA_VENPEDI01 integer not null references VEN_PEDI_01(ID_VENPEDI01), "
        "LINEA integer, NOTA text, primary key (RELA_VENPEDI01, LINEA))")));
    TableColumns columns;
    columns.setCaption(QStringLiteral("TABLE VEN_PEDI_03"));
    ASSERT_TRUE(columns.LoadColumns(Table(QString(), QStringLiteral("VEN_PEDI_03"), 0)));
    // On SQLite each foreign key is numbered and shows its referenced column. The key lists its
    // columns, and no CRLF follows the last section.
    EXPECT_EQ(columns.LoadKeys(), "\r\nFK #1:\r\n\tRELA_VENPEDI01,  -> Table VEN_PEDI_01 (ID_VENPEDI01)\r\n\r\n"
                                  "Primary Key:\r\n\tRELA_VENPEDI01, LINEA");
    EXPECT_EQ(Cell(columns, 0, ColumnField::FKCount), "1");
    EXPECT_EQ(Cell(columns, 1, ColumnField::FKCount), "");
    EXPECT_EQ(Cell(columns, 0, ColumnField::PK), "PK");
    EXPECT_EQ(Cell(columns, 1, ColumnField::PK), "PK");
    columns.LoadKeys();
    EXPECT_EQ(Cell(columns, 0, ColumnField::FKCount), "1") << "a second load counts afresh";
    // On reload, foreign keys are counted afresh while the PK marks stay.
    EXPECT_EQ(Cell(columns, 0, ColumnField::PK), "PK") << "the key of the fields stays";
    // Root, Constraints, the foreign key and its references node: four nodes.
    ASSERT_EQ(columns.constraintTree().size(), 4u);
    EXPECT_EQ(columns.constraintTree()[0].text, "TABLE VEN_PEDI_03");
    EXPECT_EQ(columns.constraintTree()[3].text, "references Table VEN_PEDI_01");

    const QString ddl = columns.getDDL();
    // The key over two columns is written as one table-level clause.
    EXPECT_TRUE(ddl.contains(QStringLiteral("primary key (RELA_VENPEDI01, LINEA)"))) << ddl.toStdString();
    auto copy = Open(dataPath(QStringLiteral("copy.db3")));
    RunScript(*copy, ddl);
    EXPECT_EQ(Shape(*copy, QStringLiteral("VEN_PEDI_03")), Shape(*cc.connection, QStringLiteral("VEN_PEDI_03")));
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace

namespace {

// The table name holds a blank and a double quote; loading by the raw name still finds both
// columns.
TEST_F(SqliteTableDdlTest, NamesThatAreNotPlainIdentifiersAreQuoted) {
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = Open(dataPath(QStringLiteral("work.db3")));
    cc.connected = true;
    cc.explicitTransactions = true;
    cc.engine = ServerEngine::Sqlite;
    ASSERT_TRUE(cc.connection->execute(QStringLiteral("create table \"MI \"\"TABLA\" (A integer, B text)")));
    ASSERT_TRUE(cc.connection->execute(QStringLiteral("create table T (A integer)")));
    TableColumns columns;
    ASSERT_TRUE(columns.LoadColumns(Table(QString(), QStringLiteral("MI \"TABLA"), 0)));
    EXPECT_EQ(columns.columns()->recordCount(), 2);
    EXPECT_EQ(Cell(columns, 1, ColumnField::DataType).toLower(), "text");

    TableColumns injected;
    // A name containing SQL words is taken as one table name, so no table is found and one dialog
    // reports it.
    EXPECT_FALSE(injected.LoadColumns(Table(QString(), QStringLiteral("T where 1=0 union select 1 --"), 0)));
    EXPECT_EQ(dialogs.shown.size(), 1u) << "no such table";
}

}  // namespace
