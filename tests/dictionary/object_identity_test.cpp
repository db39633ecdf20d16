// Object identity: the type code tables, reading an identity from a list row or from text, and
// the texts that name an object.
#include "dictionary/object_identity.h"

#include "db/current_connection.h"
#include "db/tolma_query.h"
#include "foundation/app_context.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"

namespace {

// Tests here write to the current connection inside App(), so App() is reset after each test to
// keep one test from leaking into the next.
class ObjectIdentityTest : public DataFolderTest {
protected:
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
};

// Codes 10 and 13 and values out of range give an empty name. The reverse lookup trims and ignores
// case and returns the code as text. An empty name gives "UNDEFINED", while the word "UNDEFINED",
// a partial name or an extended name gives an empty string.
TEST(ObjectTypeCodes, BothWays) {
    const struct {
        int code;
        const char* name;
    } byCode[] = {{0, "NEXT OBJECT"}, {1, "INDEX"}, {2, "TABLE"}, {9, "PACKAGE"}, {11, "PACKAGE BODY"},
                  {12, "TRIGGER"}, {10, ""}, {13, ""}, {-1, ""}, {111, ""}};
    for (const auto& c : byCode) EXPECT_EQ(ObjectTypeName(c.code), QString::fromUtf8(c.name)) << c.code;

    const struct {
        const char* name;
        const char* code;
    } byName[] = {{"package", "9"},  {" Package Body ", "11"}, {"TRIGGER", "12"}, {"index", "1"},
                  {"", "UNDEFINED"}, {"BODY", ""},             {"UNDEFINED", ""}, {"PACKAGE BODY X", ""}};
    for (const auto& c : byName) EXPECT_EQ(ObjectTypeCode(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
}

// Case is ignored, and only exact type names count: "PACKAGE BOD" and "BODY" are not compilable.
TEST(ObjectTypeCodes, CompilableTypes) {
    for (const char* type : {"PACKAGE", "package body", "Trigger", "FUNCTION", "procedure"})
        EXPECT_TRUE(IsCompilableType(QString::fromUtf8(type))) << type;
    for (const char* type : {"VIEW", "SEQUENCE", "TABLE", "SYNONYM", "", "PACKAGE BOD", "BODY"})
        EXPECT_FALSE(IsCompilableType(QString::fromUtf8(type))) << type;
}

// Wraps the canned rows in the shared recordset that TolmaQuery::bind takes.
RecordsetRef ListRows(std::initializer_list<RowColumn> columns, std::initializer_list<QVariantList> rows) {
    return std::make_shared<db::Recordset>(Rows(columns, rows));
}

// Column names are matched without regard to case: Object_name, OWNER, status and OBJID are all
// read.
TEST_F(ObjectIdentityTest, ExtractObjectDataReadsTheAliasedColumns) {
    TolmaQuery q;
    q.bind(ListRows({{"Object_name", db::Type::VarChar},
                     {"Object_type", db::Type::VarChar},
                     {"OWNER", db::Type::VarChar},
                     {"status", db::Type::VarChar},
                     {"OBJID", db::Type::Integer}},
                    {{"PKG_X", "PACKAGE BODY", "SCOTT", "INVALID", 101}, {"V1", "VIEW", QVariant(), "valid", 102}}));
    // Every field is preset, to show which ones the read overwrites and which it keeps.
    OraObjInfo info;
    info.OwnerID = 7;
    info.TipoID = 11;
    info.line = 30;
    info.FullPath = "/tmp/x.sql";
    ASSERT_TRUE(info.ExtractObjectData(q));
    EXPECT_EQ(info.Nom, "PKG_X");
    EXPECT_EQ(info.Tipo, "PACKAGE BODY");
    EXPECT_EQ(info.owner, "SCOTT");
    // A status of "INVALID" gives 1. The second row's "valid" gives 0.
    EXPECT_EQ(info.Status, 1);
    EXPECT_EQ(info.ID, 101);
    // OwnerID is reset to 0 even though the row has no owner id column. TipoID, line and FullPath
    // are kept.
    EXPECT_EQ(info.OwnerID, 0);
    EXPECT_EQ(info.TipoID, 11) << "not read from the row";
    EXPECT_EQ(info.line, 30);
    EXPECT_EQ(info.FullPath, "/tmp/x.sql");

    // Reading moves with the query's current row, so the second row can be read next.
    q.rst->moveNext();
    ASSERT_TRUE(info.ExtractObjectData(q));
    EXPECT_EQ(info.owner, QString()) << "a null owner";
    EXPECT_EQ(info.Status, 0) << "VALID, case ignored";
    EXPECT_EQ(info.ID, 102);

    // Base-table rows carry the status as a number; a missing column leaves its member.
    q.bind(ListRows({{"Object_name", db::Type::VarChar}, {"Object_type", db::Type::VarChar}, {"Status", db::Type::Integer}},
                    {{"P1", "PROCEDURE", 1}}));
    // The numeric Status column is read as the number 1.
    ASSERT_TRUE(info.ExtractObjectData(q));
    EXPECT_EQ(info.Nom, "P1");
    EXPECT_EQ(info.Status, 1);
    // There is no OBJID column, so ID keeps 102 from the previous row.
    EXPECT_EQ(info.ID, 102);
    EXPECT_EQ(info.owner, QString());

    // No current row: nothing read; the answer still tells whether a name is held.
    q.rst->moveNext();
    // There is no row, yet the result is true because P1 is still held as the name. A fresh object
    // with no name gives false.
    EXPECT_TRUE(info.ExtractObjectData(q));
    EXPECT_EQ(info.Nom, "P1");
    OraObjInfo empty;
    EXPECT_FALSE(empty.ExtractObjectData(q));
}

// Each case lists the input, the expected type, owner and name, and the text left after them.
// Two-word types such as PACKAGE BODY are recognised. A single word after the type lands in owner
// with an empty name. An opening parenthesis ends the name and is dropped. A dot inside quotes
// still splits owner from name.
TEST(ObjectText, ExtractFromTipoOwnerAndName) {
    const struct {
        const char* text;
        const char* type;
        const char* owner;
        const char* name;
        const char* rest;
    } cases[] = {
        {"PACKAGE BODY SCOTT.PKG_X as PROD", "PACKAGE BODY", "SCOTT", "PKG_X", "as PROD"},
        {"package body hr.emp_pkg", "package body", "hr", "emp_pkg", ""},
        {"PROCEDURE HR.P1(a number)", "PROCEDURE", "HR", "P1", "a number)"},
        {"PROCEDURE HR.P1(a number) later", "PROCEDURE", "HR", "P1", "a number) later"},
        {"  VIEW   V1  ", "VIEW", "V1", "", ""},
        {"TABLE \"HR.MY TAB\" rest", "TABLE", "HR", "MY TAB", "rest"},
        // The character right after a closing quote goes with the word.
        {"TABLE \"HR.T1\",next", "TABLE", "HR", "T1", "next"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OraObjInfo info;
        info.ID = 5;
        info.line = 9;
        info.Status = 1;
        info.TipoID = 4;
        info.OwnerID = 77;
        info.FullPath = "kept";
        QString text = QString::fromUtf8(c.text);
        // The text is parsed in place: the parts read are removed, and what follows stays in text.
        info.ExtractFrom_TipoOwnerAndName(text);
        EXPECT_EQ(info.Tipo, QString::fromUtf8(c.type));
        EXPECT_EQ(info.owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(info.Nom, QString::fromUtf8(c.name));
        EXPECT_EQ(text, QString::fromUtf8(c.rest));
        // ID, line, Status and TipoID are reset to 0. OwnerID and FullPath keep the values set
        // before the parse.
        EXPECT_EQ(info.ID, 0);
        EXPECT_EQ(info.line, 0);
        EXPECT_EQ(info.Status, 0);
        EXPECT_EQ(info.TipoID, 0);
        EXPECT_EQ(info.OwnerID, 77);
        EXPECT_EQ(info.FullPath, "kept");
    }
}

TEST_F(ObjectIdentityTest, NamesOfAnObject) {
    // The current connection supplies the default owner to ObjectTitle and the server name to
    // DatabaseObjectId.
    ConnectionRecord& cc = CurrentConnection();
    cc.user = "SCOTT";
    cc.server = "DEV";

    EXPECT_EQ(QualifiedName("HR", "EMP"), "HR.EMP");
    EXPECT_EQ(QualifiedName("", "EMP"), "EMP");
    // An empty owner is replaced by the connection's user, SCOTT.
    EXPECT_EQ(ObjectTitle("VIEW", "", "V1"), "VIEW SCOTT.V1");
    EXPECT_EQ(ObjectTitle("PACKAGE BODY", "hr", "pkg_x"), "PACKAGE BODY hr.pkg_x");

    OraObjInfo info;
    info.Tipo = "VIEW";
    info.Nom = "V1";
    // With no owner, the label leaves out the dot.
    EXPECT_EQ(ObjectLabel(info), "VIEW V1");
    info.Tipo = "Package Body";
    info.owner = "scott";
    info.Nom = "pkg_x";
    EXPECT_EQ(ObjectLabel(info), "Package Body scott.PKG_X") << "only the name is upper-cased";
    // The object id is the label plus "@" and the connection's server.
    EXPECT_EQ(DatabaseObjectId(info), "Package Body scott.PKG_X@DEV");

    info.ID = 1;
    info.OwnerID = 2;
    info.TipoID = 11;
    info.Status = 1;
    info.line = 40;
    info.FullPath = "/x";
    OraObjInfo copy;
    info.CopyTo(copy);
    // std::tie compares all nine fields at once, so any field CopyTo misses fails this single
    // check.
    EXPECT_EQ(std::tie(copy.ID, copy.Nom, copy.OwnerID, copy.owner, copy.TipoID, copy.Tipo, copy.Status, copy.line, copy.FullPath),
              std::tie(info.ID, info.Nom, info.OwnerID, info.owner, info.TipoID, info.Tipo, info.Status, info.line, info.FullPath));
}

}  // namespace
