// The remote data-server objects without a server: the commands a remote batch of a text
// becomes, how a batch finds its results, and the protocol's messages.
#include "db/data_server.h"
#include "db/data_server_protocol.h"
#include "db/query.h"
#include <gtest/gtest.h>

namespace {

using dataserver::Command;

// Builds the command a remote batch is expected to hold at position i. Its name is "Cmd_" followed
// by i, so named(1, t) gives {"Cmd_1", t}.
Command named(int i, const QString& text) { return Command{QStringLiteral("Cmd_") + QString::number(i), text}; }

// Each case gives a text, the commands it must split into and the name of the command whose
// recordset is the result. For example, in the case with three parts the select "select 2 from b"
// is Cmd_1 and the update after it is Cmd_2. The result is still Cmd_1, because the last select
// wins, not the last command.
TEST(RemoteBatchTest, TextsBecomeNamedCommandsAndTheLastSelectIsTheResult) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Command> commands;
        QString result;
    } cases[] = {
        {"a query loses its final ';'", QStringLiteral("Select 1 from dual;"), {named(0, QStringLiteral("Select 1 from dual"))},
         QStringLiteral("Cmd_0")},
        {"and so do line breaks before it", QStringLiteral("select a\r\nfrom t\r\n;\r\n"),
         {named(0, QStringLiteral("select a\r\nfrom t"))}, QStringLiteral("Cmd_0")},
        {"a block keeps its ';' and the last line's LF", QStringLiteral("Begin\r\n  null;\r\nend;"),
         {named(0, QStringLiteral("Begin\r\n  null;\r\nend;\n"))}, QStringLiteral("Cmd_0")},
        {"so does a create, in any case", QStringLiteral("CREATE table t(a);"), {named(0, QStringLiteral("CREATE table t(a);\n"))},
         QStringLiteral("Cmd_0")},
        {"DO AFTER: splits, the select's result is returned",
         QStringLiteral("insert into t values(1);\r\nDO AFTER:\r\nselect * from t"),
         {named(0, QStringLiteral("insert into t values(1)")), named(1, QStringLiteral("select * from t"))},
         QStringLiteral("Cmd_1")},
        {"the separator line is trimmed and any case; the last select wins",
         QStringLiteral("select 1 from a\r\n  do after:  \r\nselect 2 from b\r\nDO AFTER:\r\nupdate x set y=1\r\n"),
         {named(0, QStringLiteral("select 1 from a")), named(1, QStringLiteral("select 2 from b")),
          named(2, QStringLiteral("update x set y=1"))},
         QStringLiteral("Cmd_1")},
        {"empty parts are no commands and take no number", QStringLiteral("DO AFTER:\r\n\r\nDO AFTER:\r\ndelete from t"),
         {named(0, QStringLiteral("delete from t"))}, QStringLiteral("Cmd_0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the second argument false, no output-handling commands surround the text, so the
        // list holds only the parts of the text itself.
        const RemoteBatchPlan plan = BuildRemoteBatch(c.text, false);
        EXPECT_EQ(plan.batch.commands(), c.commands);
        EXPECT_EQ(plan.resultName, c.result);
    }
}

// With the flag true, an unnamed enable command comes first and the drain block and the select of
// the output lines come after. The text's own command keeps the name Cmd_0 although it sits at
// index 1. The result is Cmd_3, the index of the final unnamed select, which is found by its index
// as the next test shows.
TEST(RemoteBatchTest, ServerOutputWrapsTheCommandsAndItsLinesAreTheResult) {
    const RemoteBatchPlan plan = BuildRemoteBatch(QStringLiteral("Begin dbms_output.put_line('x'); end;"), true);
    const std::vector<Command> expected = {
        {QString(), QStringLiteral("Begin  DBMS_OUTPUT.ENABLE (10485760); end;")},
        named(0, QStringLiteral("Begin dbms_output.put_line('x'); end;\n")),
        {QString(), ServerOutputDrainBlock()},
        {QString(), QStringLiteral("select orden as LINE, linea as DBMS_OUTPUT from TEMP_VURD$")},
    };
    EXPECT_EQ(plan.batch.commands(), expected);
    // Four commands give a last index of 3. An empty batch gives -1.
    EXPECT_EQ(plan.batch.LastCommandIndex(), 3);
    EXPECT_EQ(plan.resultName, QStringLiteral("Cmd_3"));
}

// Recordset(name) first looks for a command given that name through its "Name=" option. Otherwise
// "Cmd_n", in any letter case, picks the result at index n, but only when the command there is
// unnamed. Before setRecordsets every lookup gives null.
TEST(RemoteBatchTest, ResultsAreFoundByNameAndUnnamedCommandsByIndex) {
    DataBatch batch;
    EXPECT_EQ(batch.LastCommandIndex(), -1);
    batch.AddCommand(QStringLiteral("u0"));
    // The option text names this command Cmd_0 even though its index is 1, so the name and the
    // index disagree on purpose.
    batch.AddCommand(QStringLiteral("n1"), QStringLiteral("Name=Cmd_0"));
    batch.AddCommand(QStringLiteral("u2"));
    EXPECT_EQ(batch.Recordset(QStringLiteral("Cmd_0")), nullptr) << "nothing before it ran";
    std::vector<std::shared_ptr<db::Recordset>> results;
    // One recordset per command, in command order, so results[i] belongs to the command at index
    // i.
    for (int i = 0; i < 3; ++i) results.push_back(std::make_shared<db::Recordset>());
    batch.setRecordsets(results);
    EXPECT_EQ(batch.Recordset(QStringLiteral("Cmd_0")), results[1]) << "the name before the index";
    EXPECT_EQ(batch.Recordset(QStringLiteral("cmd_2")), results[2]);
    // Index 1 holds a command that has a name, so lookup by index refuses it even though a
    // recordset exists there.
    EXPECT_EQ(batch.Recordset(QStringLiteral("Cmd_1")), nullptr) << "index 1 is a named command";
    EXPECT_EQ(batch.Recordset(QStringLiteral("Cmd_7")), nullptr);
    EXPECT_EQ(batch.Recordset(QStringLiteral("Other")), nullptr);
}

// The request carries a non-ASCII literal and an unnamed command, so the round trip covers both
// text encoding and empty names. The decoders must refuse a body missing its last byte, one with
// extra bytes, and one of another message kind.
TEST(DataServerProtocolTest, MessagesRoundTripAndForeignOrCutBodiesAreRefused) {
    const dataserver::BatchRequest request{QStringLiteral("(Direct)demo:ventas;pa;ss"),
                                           {named(0, QStringLiteral("select 'año' from t")), {QString(), QStringLiteral("x")}}};
    const QByteArray body = dataserver::Encode(request);
    const std::optional<dataserver::BatchRequest> back = dataserver::DecodeBatchRequest(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->connectString, request.connectString);
    EXPECT_EQ(back->commands, request.commands);

    EXPECT_FALSE(dataserver::DecodeBatchRequest(body.left(body.size() - 1))) << "cut";
    EXPECT_FALSE(dataserver::DecodeBatchRequest(body + "x")) << "trailing bytes";
    EXPECT_FALSE(dataserver::DecodeBatchAnswer(body)) << "a request is no answer";
    EXPECT_FALSE(dataserver::DecodeSettingRequest(QByteArray("garbage")));

    // An answer whose recordset list holds one empty body must still come back with both entries.
    const dataserver::BatchAnswer answer{QString(), {QByteArray("a"), QByteArray()}};
    const std::optional<dataserver::BatchAnswer> answerBack = dataserver::DecodeBatchAnswer(dataserver::Encode(answer));
    ASSERT_TRUE(answerBack);
    EXPECT_EQ(answerBack->recordsets, answer.recordsets);
}

// A connect string must start with "(Direct)" in any letter case. The user runs up to ':' or the
// first ';', and the database lies between ':' and that ';'. The password is everything after the
// first ';', so "(Direct)demo;ti;ger" gives the password "ti;ger". Without a ';' the split fails.
TEST(DataServerProtocolTest, ConnectStrings) {
    struct Case {
        QString text;
        bool ok;
        const char *user, *database, *password;
    } cases[] = {
        {QStringLiteral("(Direct)demo:ventas;tiger"), true, "demo", "ventas", "tiger"},
        {QStringLiteral("(Direct)demo;ti;ger"), true, "demo", "", "ti;ger"},
        {QStringLiteral("(direct)demo;"), true, "demo", "", ""},
        {QStringLiteral("demo:ventas;tiger"), false, "", "", ""},
        {QStringLiteral("(Direct)demo"), false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh parts value for each case, so a failed split is expected to leave every field
        // empty.
        dataserver::ConnectParts parts;
        EXPECT_EQ(dataserver::SplitConnectString(c.text, parts), c.ok);
        EXPECT_EQ(parts.user, QString::fromLatin1(c.user));
        EXPECT_EQ(parts.database, QString::fromLatin1(c.database));
        EXPECT_EQ(parts.password, QString::fromLatin1(c.password));
    }
}

// The scheme is matched in any case, and a missing port falls back to kDefaultDataServerPort.
// "(local server)" and an empty text both mean the loopback address 127.0.0.1.
TEST(DataServerTest, HostsOfServerTexts) {
    struct Case {
        QString text;
        const char* host;
        int port;
    } cases[] = {
        {QStringLiteral("http://db.example:9001"), "db.example", 9001},
        {QStringLiteral("HTTP://10.0.0.5"), "10.0.0.5", kDefaultDataServerPort},
        {QStringLiteral("(local server)"), "127.0.0.1", kDefaultDataServerPort},
        {QString(), "127.0.0.1", kDefaultDataServerPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const DataServer server(c.text);
        EXPECT_EQ(server.host(), QString::fromLatin1(c.host));
        EXPECT_EQ(server.port(), c.port);
    }
}

}  // namespace
