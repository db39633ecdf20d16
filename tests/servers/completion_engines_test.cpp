// Completion's dictionary read from the private PostgreSQL and MariaDB servers through their
// catalogues: every owner's objects, the current owner's columns with their declared types, one
// more table and a routine's parameters on demand.
#include "db/connection.h"
#include "db/dialect.h"
#include "dictionary/completion_cache.h"
#include "editor/completion.h"
#include "tests/dictionary/completion_text.h"
#include "tests/servers/engines.h"

using namespace db;
using engines::Engine;

namespace {

// Returns the object's type, or "(none)" when the dictionary lacks it, so a missing object shows
// up as a readable mismatch in EXPECT_EQ instead of a null dereference.
QString TypeOf(const CompletionDictionary& d, const QString& owner, const QString& name) {
    const DictObject* o = d.find(owner, name);
    return o ? o->type : QStringLiteral("(none)");
}

// Each test runs once per engine, against objects that SetUp drops and rebuilds on that engine's
// server.
class CompletionEngines : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        REQUIRE_SERVER(GetParam(), server_);
        conn_ = CreateOdbcConnection();
        // If the connection cannot be opened, the assertion stops SetUp and prints the driver's
        // error text.
        ASSERT_TRUE(conn_->open(server_->connectionString(), server_->user(), server_->password())) << qPrintable(conn_->errorText());
        const bool pg = GetParam() == Engine::Postgres;
        // On PostgreSQL, both schemas are dropped with cascade and recreated, and search_path
        // makes kc_comp the target of the unqualified creates; the list ends with a commit. On
        // MariaDB, each object is dropped on its own and recreated in the connection's database,
        // including remota. The PostgreSQL function's DEFAULT and the MariaDB procedure's OUT
        // parameter are what the parameter checks below expect.
        const QStringList setup =
            pg ? QStringList{"drop schema if exists kc_comp cascade", "drop schema if exists kc_other cascade",
                             "create schema kc_comp", "create schema kc_other", "set search_path = kc_comp",
                             "create table clientes(id integer primary key, nombre varchar(40) not null, saldo numeric(12,2))",
                             "create table \"Order Lines\"(qty integer, \"Note\" text)",
                             "create view v_clientes as select id, nombre from clientes",
                             "create sequence s_ids",
                             "create function f_total(p_id integer, p_desde date default null) returns numeric language sql "
                             "as 'select 1::numeric'",
                             "create procedure p_cerrar(p_id integer) language sql as 'select 1'",
                             "create table kc_other.remota(a integer, b text)", "commit"}
               : QStringList{"drop table if exists clientes", "drop table if exists `Order Lines`", "drop view if exists v_clientes",
                             "drop table if exists remota", "drop function if exists f_total", "drop procedure if exists p_cerrar",
                             "drop sequence if exists s_ids",
                             "create table clientes(id integer primary key, nombre varchar(40) not null, saldo numeric(12,2))",
                             "create table `Order Lines`(qty integer, `Note` text)",
                             "create view v_clientes as select id, nombre from clientes",
                             "create sequence s_ids",
                             "create function f_total(p_id integer, p_desde date) returns decimal(12,2) deterministic return 1",
                             "create procedure p_cerrar(in p_id integer, out p_n integer) set p_n = p_id",
                             "create table remota(a integer, b text)"};
        // Every statement must succeed. The one that fails is printed with the server's error, and
        // SetUp stops there.
        for (const QString& sql : setup) ASSERT_TRUE(conn_->execute(sql)) << qPrintable(sql) << ": " << qPrintable(conn_->errorText());
        // The dialect is chosen to match the engine under test. The dictionary reads and Complete
        // both rely on it.
        dialect_ = MakeDialect(pg ? ServerEngine::Postgres : ServerEngine::MariaDb);
    }
    void TearDown() override {
        // conn_ is still null when SetUp stops before creating the connection, so it is checked
        // before closing.
        if (conn_) conn_->close();
    }
    engines::PrivateServer* server_ = nullptr;
    std::unique_ptr<Connection> conn_;
    std::shared_ptr<const Dialect> dialect_;
};

TEST_P(CompletionEngines, ObjectsColumnsAndRoutineParameters) {
    const bool pg = GetParam() == Engine::Postgres;
    // The current owner is the kc_comp schema that search_path selected on PostgreSQL, and the
    // connection's database on MariaDB.
    const QString owner = pg ? QStringLiteral("kc_comp") : server_->database();
    const auto d = ReadCompletionDictionary(*conn_, *dialect_);
    EXPECT_EQ(d->currentOwner, owner);
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("clientes")), QStringLiteral("TABLE"));
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("Order Lines")), QStringLiteral("TABLE"));
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("v_clientes")), QStringLiteral("VIEW"));
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("s_ids")), QStringLiteral("SEQUENCE"));
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("f_total")), QStringLiteral("FUNCTION"));
    EXPECT_EQ(TypeOf(*d, owner, QStringLiteral("p_cerrar")), QStringLiteral("PROCEDURE"));
    // No object may belong to a system schema or database of either engine.
    for (const DictObject& o : d->objects()) {
        for (const char* system : {"pg_catalog", "information_schema", "mysql", "performance_schema", "sys"})
            EXPECT_NE(o.owner, QLatin1String(system)) << qPrintable(o.name);
    }

    // Columns come back as "name type" in declared order, with types spelled as the server reports
    // them. For example, varchar(40) becomes "character varying(40)" on PostgreSQL, and integer
    // becomes int(11) on MariaDB.
    EXPECT_EQ(CompletionColumns(*d, owner, QStringLiteral("clientes")),
              pg ? QStringList({"id integer", "nombre character varying(40)", "saldo numeric(12,2)"})
                 : QStringList({"id int(11)", "nombre varchar(40)", "saldo decimal(12,2)"}));
    EXPECT_EQ(CompletionColumns(*d, owner, QStringLiteral("Order Lines")),
              pg ? QStringList({"qty integer", "Note text"}) : QStringList({"qty int(11)", "Note text"}));
    // For the view, only the column count is checked.
    EXPECT_EQ(CompletionColumns(*d, owner, QStringLiteral("v_clientes")).size(), 2);

    // Reading one object returns a new dictionary: d plus the routine's members. The empty owner
    // ends up under the current owner, as the lookup on the next line shows.
    const auto withRoutine = ReadCompletionObject(*conn_, *dialect_, *d, {}, QStringLiteral("f_total"));
    const std::vector<DictMember>* members = withRoutine->membersOf(owner, QStringLiteral("f_total"));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ(members->at(0).kind, QStringLiteral("FUNCTION"));
    EXPECT_EQ(members->at(0).parameters, pg ? QStringLiteral("(p_id integer, p_desde date DEFAULT NULL::date)")
                                            : QStringLiteral("(p_id int(11), p_desde date)"));
    EXPECT_EQ(members->at(0).returns, pg ? QStringLiteral("numeric") : QStringLiteral("decimal(12,2)"));
    // This read builds on withRoutine, so the result holds both routines' members.
    const auto withProcedure = ReadCompletionObject(*conn_, *dialect_, *withRoutine, {}, QStringLiteral("p_cerrar"));
    members = withProcedure->membersOf(owner, QStringLiteral("p_cerrar"));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ(members->at(0).kind, QStringLiteral("PROCEDURE"));
    // PostgreSQL marks the IN mode. MariaDB leaves IN unmarked but shows OUT.
    EXPECT_EQ(members->at(0).parameters, pg ? QStringLiteral("(IN p_id integer)") : QStringLiteral("(p_id int(11), OUT p_n int(11))"));
    // A procedure has no return type, so returns stays empty.
    EXPECT_EQ(members->at(0).returns, QString());

    // Another owner's table (PostgreSQL), or one made after the read (MariaDB), on demand.
    const QString otherOwner = pg ? QStringLiteral("kc_other") : QString();
    const QString otherTable = QStringLiteral("remota");
    // This read starts again from d, not from the routine reads. On MariaDB the empty owner puts
    // remota under the current owner, which is where the check below looks for it.
    const auto withOther = ReadCompletionObject(*conn_, *dialect_, *d, otherOwner, otherTable);
    EXPECT_EQ(CompletionColumns(*withOther, pg ? otherOwner : owner, otherTable),
              pg ? QStringList({"a integer", "b text"}) : QStringList({"a int(11)", "b text"}));
}

// The editor's candidates over what the server's dictionary says, reading on demand what they
// ask for as the editor does. "|" marks the caret; the first candidates as kind and text.
TEST_P(CompletionEngines, TheEditorsCandidatesOverTheServersDictionary) {
    const bool pg = GetParam() == Engine::Postgres;
    // The quote character that the engine's identifiers use, needed to write "Order Lines" in the
    // cases.
    const QString q = pg ? QStringLiteral("\"") : QStringLiteral("`");
    // d is replaced every time an object is read on demand, so the reads made for one case remain
    // available to later cases.
    std::shared_ptr<const CompletionDictionary> d = ReadCompletionDictionary(*conn_, *dialect_);
    const auto first = [&](QString text, int count) {
        // The caret is found and removed. For example, "select * from cli|" gives text "select *
        // from cli" and offset 17.
        const int at = int(text.indexOf(u'|'));
        text.remove(at, 1);
        CompletionRequest request;
        request.text = text;
        request.offset = at;
        request.dialect = dialect_.get();
        CompletionResult result;
        // Complete may name objects it lacks; each one is read into d and completion is run again.
        // After three rounds the last result is used, even if it still wants more.
        for (int round = 0; round < 3; ++round) {
            // Set on every round, because d may have been replaced in the previous one.
            request.dictionary = d.get();
            result = Complete(request);
            if (result.wanted.empty()) break;
            for (const WantedObject& w : result.wanted) d = ReadCompletionObject(*conn_, *dialect_, *d, w.owner, w.name);
        }
        QStringList out;
        // Only the first count candidates are kept, each formatted as kind name, a space, and the
        // text.
        for (const Candidate& c : result.candidates) {
            if (out.size() == count) break;
            out << CandidateKindName(c.kind) + u' ' + c.text;
        }
        return out;
    };
    // Each case compares only as many leading candidates as it expects. The quoted "Note" column
    // comes back quoted on PostgreSQL and as note on MariaDB.
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("select * from cli|"), {"table clientes"}},
        {QStringLiteral("select c.| from clientes c where c.id = 1"), {"column id", "column nombre", "column saldo"}},
        {QStringLiteral("select x.sal| from (select id, saldo from clientes) x"), {"column saldo"}},
        {QStringLiteral("with t as (select nombre from clientes) select t.| from t"), {"column nombre"}},
        {QStringLiteral("select * from Ord|"), {QStringLiteral("table %1Order Lines%1").arg(q)}},
        {QStringLiteral("select l.| from %1Order Lines%1 l").arg(q),
         {"column qty", pg ? QStringLiteral("column \"Note\"") : QStringLiteral("column note")}},
        {QStringLiteral("select v.| from v_clientes v"), {"column id", "column nombre"}},
    };
    for (const auto& c : cases) EXPECT_EQ(first(c.text, int(c.expected.size())), c.expected) << qPrintable(c.text);
    // Qualified references to another schema are checked only on PostgreSQL, the engine on which
    // SetUp places remota in kc_other.
    if (pg) {
        EXPECT_EQ(first(QStringLiteral("select r.| from kc_other.remota r"), 2), (QStringList{"column a", "column b"}));
        EXPECT_EQ(first(QStringLiteral("select * from kc_other.re|"), 1), QStringList{"table remota"});
    }
}

// The suite is instantiated for both engines, and EngineName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Servers, CompletionEngines, ::testing::Values(Engine::Postgres, Engine::MariaDb), engines::EngineName);

}  // namespace
