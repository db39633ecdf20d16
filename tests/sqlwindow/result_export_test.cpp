// Export and compare of the SQL window: the CSV lines, the compare report, the compare file
// names and Copy for VB as texts; then the commands in windows on the demo SQLite database.
#include "db/current_connection.h"
#include "db/recordset.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/safe_save.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/result_export.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QAction>
#include <cerrno>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// A recordset of text fields; a null pointer in a row is a null value.
db::Recordset textRows(const QStringList& names, const std::vector<std::vector<const char*>>& rows) {
    // Every name becomes a VarChar field of width 40, so each value in these recordsets is set as
    // text.
    db::Recordset rs;
    for (const QString& name : names) rs.appendField(name, db::Type::VarChar, 40);
    for (const auto& row : rows) {
        rs.addNew();
        // Only non-null entries get a setValue call. A null pointer, or a row shorter than the
        // field list, leaves that field unset, and the tests treat such a field as null.
        for (size_t f = 0; f < row.size(); ++f)
            if (row[f]) rs.setValue(int(f), QString::fromUtf8(row[f]));
        // Each addNew is paired with update, so the row is finished before the next one starts.
        rs.update();
    }
    return rs;
}

// Header names are always quoted, and their own quotes are doubled: say "hi" becomes "say ""hi""".
// Fields are joined with ';'.
TEST(ResultExportTest, CsvLinesQuoteWhatWouldSplitAFieldAndKeepDatesWhole) {
    EXPECT_EQ(CsvHeaderLine({QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("say \"hi\"")}),
              QStringLiteral("\"ID\";\"NOMBRE\";\"say \"\"hi\"\"\""));

    // Dates the same whatever the system's locale: a four-digit year, the time kept.
    db::Recordset rs;
    // One field of each kind the CSV writer formats differently: integer, text, double, timestamp
    // and time.
    rs.appendField(QStringLiteral("N"), db::Type::Integer);
    rs.appendField(QStringLiteral("T"), db::Type::VarChar, 40);
    rs.appendField(QStringLiteral("P"), db::Type::Double);
    rs.appendField(QStringLiteral("D"), db::Type::DBTimeStamp);
    rs.appendField(QStringLiteral("H"), db::Type::DBTime);
    // Each case holds one record's five values and its expected line. A timestamp at midnight
    // comes out date-only in single quotes ('2024-04-02'). A timestamp with a time is unquoted,
    // with milliseconds only when present (.250). A time gets seconds (10:30:00). Doubles are
    // written without grouping (123456789012.5). A null gives nothing between separators, so an
    // all-null record is four ';' and nothing else.
    const struct {
        QVariant n, t, p, d, h;
        QString line;
    } cases[] = {
        // A value holding the separator, a quote or a line break is quoted, its quotes doubled.
        {1, QStringLiteral("uno;dos"), 0.15, QDateTime(QDate(2024, 4, 2), QTime(0, 0)), QTime(10, 30),
         QStringLiteral("1;\"uno;dos\";0.15;'2024-04-02';10:30:00")},
        {2, QStringLiteral("O'Hara \"x\""), -3.5, QDateTime(QDate(1924, 12, 31), QTime(23, 59, 1)), QVariant(),
         QStringLiteral("2;\"O'Hara \"\"x\"\"\";-3.5;1924-12-31 23:59:01;")},
        {3, QStringLiteral("two\r\nlines"), 123456789012.5, QDateTime(QDate(2024, 1, 2), QTime(10, 30, 0, 250)), QVariant(),
         QStringLiteral("3;\"two\r\nlines\";123456789012.5;2024-01-02 10:30:00.250;")},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral(";;;;")},
    };
    // Records are added in case order, so record r is checked against cases[r] below.
    for (const auto& c : cases) {
        rs.addNew();
        rs.setValue(0, c.n);
        rs.setValue(1, c.t);
        rs.setValue(2, c.p);
        rs.setValue(3, c.d);
        rs.setValue(4, c.h);
        rs.update();
    }
    // The '<< r' labels a failing expectation with its record index.
    for (qint64 r = 0; r < rs.recordCount(); ++r)
        EXPECT_EQ(CsvDataLine(rs, r, {0, 1, 2, 3, 4}), cases[r].line) << r;
    // The output follows the order of the index list, not the field order: {3, 0} writes record
    // 0's midnight date first, then its ID.
    EXPECT_EQ(CsvDataLine(rs, 0, {3, 0}), QStringLiteral("'2024-04-02';1")) << "only the fields asked for";
}

// Slashes and backslashes in a group value become '-', while dots and accented letters stay.
// "../../etc/passwd" keeps no directory part and becomes "..-..-etc-passwd.csv".
TEST(ResultExportTest, GroupFileNamesStayInTheExportFolder) {
    const struct {
        const char* value;
        const char* file;
    } cases[] = {
        {"ENTREGADO", "ENTREGADO.csv"},
        {"Ferretería El Tornillo", "Ferretería El Tornillo.csv"},
        {"a/b", "a-b.csv"},
        {"../../etc/passwd", "..-..-etc-passwd.csv"},
        {"..\\x", "..-x.csv"},
    };
    // In the list form, later clashes get " (n)" before ".csv". "a/b" takes "a-b.csv", then "a-b"
    // takes "a-b (2).csv". "A:B" also has its ':' made '-' and still clashes, though it differs
    // only in case, so it gets "(3)". "c" is unaffected.
    for (const auto& c : cases) EXPECT_EQ(GroupCsvFileName(QString::fromUtf8(c.value)), QString::fromUtf8(c.file)) << c.value;

    // Groups whose names come out the same do not overwrite each other.
    EXPECT_EQ(GroupCsvFileNames({QStringLiteral("a/b"), QStringLiteral("a-b"), QStringLiteral("A:B"), QStringLiteral("c")}),
              QStringList({QStringLiteral("a-b.csv"), QStringLiteral("a-b (2).csv"), QStringLiteral("A-B (3).csv"),
                           QStringLiteral("c.csv")}));
}

// The OK text reports one less than the field count: two fields give "1 cols", and three give "2
// cols" in the next test.
TEST(ResultExportTest, IdenticalResultsGiveARowAndAnOkLinePerRecord) {
    const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    // Record 2 is null in field B on both sides, and two nulls count as identical.
    const db::Recordset self = textRows(names, {{"1", "x"}, {"2", nullptr}});
    const db::Recordset other = textRows(names, {{"1", "x"}, {"2", nullptr}});
    const ResultComparison c = CompareResults(self, other);
    // The report begins with a CRLF. Each record adds a "Row n" line and then indented lines.
    EXPECT_EQ(c.lines, QStringLiteral("\r\nRow 1\r\n   OK - Row 1 identical.\r\nRow 2\r\n   OK - Row 2 identical."));
    EXPECT_EQ(CompareOkText(c), QStringLiteral("Compare OK, 1 cols 2 rows."));
}

TEST(ResultExportTest, DifferencesNullsAndExtraRecordsAreReported) {
    const QStringList names{QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("EMAIL")};
    // This side has three records and the other two, so record 3 has no counterpart.
    const db::Recordset self = textRows(names, {{"1", "Norte", nullptr}, {"2", "Sur", "s@x"}, {"3", "Este", nullptr}});
    const db::Recordset other = textRows(names, {{"1", "Norte", "n@x"}, {"2", "Sud", nullptr}});
    const ResultComparison c = CompareResults(self, other);
    // Row 1: the null EMAIL prints as "(null)" against n@x. Row 2: NOMBRE and EMAIL both differ,
    // giving one block each in field order, each closed by "--". Row 3: only "EXTRA", with no
    // field blocks.
    EXPECT_EQ(c.lines, QStringLiteral("\r\nRow 1"
                                      "\r\n   Difference in data, Col EMAIL\r\n   This:  (null)\r\n   Other: n@x\r\n   --"
                                      "\r\nRow 2"
                                      "\r\n   Difference in data, Col NOMBRE\r\n   This:  Sur\r\n   Other: Sud\r\n   --"
                                      "\r\n   Difference in data, Col EMAIL\r\n   This:  s@x\r\n   Other: (null)\r\n   --"
                                      "\r\nRow 3\r\n   EXTRA - Row 3"));
    EXPECT_EQ(CompareOkText(c), QStringLiteral("Compare OK, 2 cols 3 rows.")) << "fields of the last compared record";

    // Records the other result has beyond this one's are left to the count difference; fields
    // beyond the other's last one to the column count.
    const db::Recordset wider = textRows({QStringLiteral("ID"), QStringLiteral("NOMBRE")}, {{"1", "Norte"}, {"2", "Sur"}, {"9", "z"}});
    const db::Recordset narrow = textRows({QStringLiteral("ID")}, {{"1"}, {"3"}, {"9"}, {"10"}});
    // Only ID is compared, since narrow has one field. Row 2 gives 2 against 3. Row 3 gives 9
    // against 9, identical. Narrow's fourth record (10) appears nowhere in the lines.
    EXPECT_EQ(CompareResults(wider, narrow).lines,
              QStringLiteral("\r\nRow 1\r\n   OK - Row 1 identical."
                             "\r\nRow 2\r\n   Difference in data, Col ID\r\n   This:  2\r\n   Other: 3\r\n   --"
                             "\r\nRow 3\r\n   OK - Row 3 identical."));
    // The kind constant picks the heading, then the two counts follow in this/other order. The
    // same 3 and 4 appear in the window compare below.
    EXPECT_EQ(CountDifferenceText(kRowCountDifference, 3, 4),
              QStringLiteral("Difference in number of result rows\r\nThis:  3\r\nOther: 4"));
    EXPECT_EQ(CountDifferenceText(kColumnCountDifference, 2, 1),
              QStringLiteral("Difference in number of result columns\r\nThis:  2\r\nOther: 1"));
}

// A plain name or a SQLITE: path is kept whole. In a key=value string, the Data Source or Database
// value is taken. "DSN=ventas" has neither key and stays whole.
TEST(ResultExportTest, HeadLineNamesTheServerOfAConnectionStringByItsDataEntry) {
    const struct {
        const char* source;
        const char* server;
    } cases[] = {
        {"ORCL", "ORCL"},
        {"SQLITE:/home/ana/demo.db3", "SQLITE:/home/ana/demo.db3"},
        {"Provider=MSDAORA.1;Data Source=PROD;User ID=scott", "PROD"},
        {"DRIVER=SQLite3 ODBC Driver;Database=/tmp/x.db3", "/tmp/x.db3"},
        {"DSN=ventas", "DSN=ventas"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareServerName(QString::fromUtf8(c.source)), QString::fromUtf8(c.server)) << c.source;
        // The head line is a CRLF, then "Start Compare, this is <name> - <user>@<server>", then a
        // trailing space, which the report that follows relies on.
        EXPECT_EQ(CompareHeadLine(QStringLiteral("GEN_PAIS_01"), QStringLiteral("ana"), QString::fromUtf8(c.source)),
                  QStringLiteral("\r\nStart Compare, this is GEN_PAIS_01 - ana@") + QString::fromUtf8(c.server) + QLatin1Char(' '));
    }
}

// The file name is the number, a dot, the server with '/' made '-', and ".txt". The colon in
// "SQLITE:" is kept here, unlike in group CSV names. "../../x" gives "1." + "..-..-x" + ".txt",
// that is "1...-..-x.txt".
TEST(ResultExportTest, CompareFileNamesAndCopyForVb) {
    EXPECT_EQ(CompareFileName(1, QStringLiteral("ORCL")), QStringLiteral("1.ORCL.txt"));
    EXPECT_EQ(CompareFileName(2, QStringLiteral("SQLITE:/home/ana/demo.db3")), QStringLiteral("2.SQLITE:-home-ana-demo.db3.txt"));
    EXPECT_EQ(CompareFileName(1, QStringLiteral("../../x")), QStringLiteral("1...-..-x.txt"));

    // Each line of the statement becomes a quoted string. A line followed by another gets a
    // trailing space and " & _", and the next line starts with a space. A single line is only
    // wrapped in quotes, and its single quotes are left as they are.
    EXPECT_EQ(CopyForVbText(QStringLiteral("select *\r\nfrom GEN_PAIS_01")),
              QStringLiteral("\"select * \" & _\r\n\" from GEN_PAIS_01\""));
    EXPECT_EQ(CopyForVbText(QStringLiteral("select 'a' from dual")), QStringLiteral("\"select 'a' from dual\""));
}

// ---- the commands in SQL windows ----

class ResultExportWindowTest : public SqlWindowFixture {
protected:
    // The fake desktop is installed, so launching the compare tool is recorded in desktop.calls
    // and can be checked.
    void install() override {
        SqlWindowFixture::install();
        App().desktop = &desktop;
    }

    // WaitForFetches lets the query's rows reach the grid before the caller reads rowCount or
    // exports.
    DataForm& run(const QString& fileName, const QString& statement) {
        DataForm& window = open(fileName);
        window.SetTexto(statement);
        window.ExecuteActual();
        WaitForFetches();
        return window;
    }
    // Activation goes through the MDI area, and settle lets it be processed. LastActiveSqlWindow
    // depends on the order of these calls.
    void activate(DataForm& window) {
        mdi->Area()->setActiveSubWindow(window.SubWindow());
        settle();
    }
    // The path a file of that name gets in the export folder under the data path.
    QString exported(const QString& name) const { return QDir(dataPath(kExportedFolder)).filePath(name); }
    QString fileText(const QString& path) const { return QString::fromUtf8(ReadBytes(path)); }

    // A fixture member, so it lives as long as App().desktop points to it.
    FakeDesktop desktop;
};

TEST_F(ResultExportWindowTest, AGroupedGridGivesOneFilePerValueOfTheFirstGroupColumn) {
    connectDemo();
    DataForm& window = run(QStringLiteral("Queries-1.txt"),
                           QStringLiteral("select ID_VENPEDI01, ESTADO, RELA_VENCLIE01 from VEN_PEDI_01 order by 1"));
    ResultGrid& grid = *window.Grid();
    // The demo table holds five orders.
    ASSERT_EQ(grid.rowCount(), 5);
    // Grouped by state, then by customer; the first group collapsed still exports its rows.
    ASSERT_TRUE(grid.setGroupBy({GridSortKey{1}, GridSortKey{2}}));
    ASSERT_EQ(grid.rowKind(0), GridRowKind::Group);
    // Collapsing this group hides its rows in the grid, yet ANULADO.csv below still holds its row.
    grid.model()->setGroupExpanded(0, false);
    // The caption, not the field name, is written into the exported header.
    grid.setColumnCaption(0, QStringLiteral("Pedido"));

    // One export writes a file per ESTADO value, and the dialog names the folder with "*.csv".
    // Each file starts with the group value on its own line, then the header, then that group's
    // rows, with numbers and plain text unquoted.
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Saved to ") + exported(QStringLiteral("*.csv")));
    EXPECT_EQ(QDir(dataPath(kExportedFolder)).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("ANULADO.csv"), QStringLiteral("ENTREGADO.csv"), QStringLiteral("PENDIENTE.csv")}));
    const QString header = QStringLiteral("\"Pedido\";\"ESTADO\";\"RELA_VENCLIE01\"\r\n");
    EXPECT_EQ(fileText(exported(QStringLiteral("ANULADO.csv"))), QStringLiteral("ANULADO\r\n") + header + QStringLiteral("4;ANULADO;3\r\n"));
    EXPECT_EQ(fileText(exported(QStringLiteral("ENTREGADO.csv"))),
              QStringLiteral("ENTREGADO\r\n") + header + QStringLiteral("1;ENTREGADO;1\r\n2;ENTREGADO;2\r\n"));
    EXPECT_EQ(fileText(exported(QStringLiteral("PENDIENTE.csv"))),
              QStringLiteral("PENDIENTE\r\n") + header + QStringLiteral("3;PENDIENTE;1\r\n5;PENDIENTE;4\r\n"));

    // A hidden column is not exported; an export again replaces the files.
    grid.setColumnVisible(2, false);
    // Exporting again overwrites ANULADO.csv, now without the hidden third column.
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    EXPECT_EQ(fileText(exported(QStringLiteral("ANULADO.csv"))), QStringLiteral("ANULADO\r\n\"Pedido\";\"ESTADO\"\r\n4;ANULADO\r\n"));
}

TEST_F(ResultExportWindowTest, GroupValuesThatLookLikePathsStayFileNamesInTheExportFolder) {
    connectDemo();
    DataForm& window = run(QStringLiteral("Queries-1.txt"),
                           QStringLiteral("select case when ID_GENPAIS01 < 3 then '../escape' when ID_GENPAIS01 = 3 then 'a/b' "
                                          "else 'a-b' end as G, NOMBRE from GEN_PAIS_01 order by ID_GENPAIS01"));
    // Countries 1 and 2 fall into "../escape", 3 into "a/b" and 4 into "a-b". Groups are visited
    // in value order, and '-' sorts before '/'. So "a-b" takes a-b.csv first and "a/b" gets "a-b
    // (2).csv", as the file contents at 235 and 236 show.
    ASSERT_TRUE(window.Grid()->setGroupBy({GridSortKey{0}}));
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    // "a-b" and "a/b" make the same name: the second group gets a file of its own.
    EXPECT_EQ(QDir(dataPath(kExportedFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QStringLiteral("..-escape.csv"), QStringLiteral("a-b (2).csv"), QStringLiteral("a-b.csv")}));
    // "../escape" taken as a path from the export folder would land here, in the data folder.
    EXPECT_FALSE(QFile::exists(dataPath(QStringLiteral("escape.csv"))));
    // The first line of each file keeps the group value as it was, not the file name made from it.
    EXPECT_TRUE(fileText(exported(QStringLiteral("..-escape.csv"))).startsWith(QStringLiteral("../escape\r\n\"G\";\"NOMBRE\"\r\n")));
    EXPECT_EQ(fileText(exported(QStringLiteral("a-b.csv"))), QStringLiteral("a-b\r\n\"G\";\"NOMBRE\"\r\na-b;Uruguay\r\n"));
    EXPECT_EQ(fileText(exported(QStringLiteral("a-b (2).csv"))), QStringLiteral("a/b\r\n\"G\";\"NOMBRE\"\r\na/b;Chile\r\n"));
}

// A full disk half way through an export: the file exported before stays whole, the box says why.
TEST_F(ResultExportWindowTest, AnExportOnAFullDiskLeavesTheFileExportedBefore) {
    connectDemo();
    DataForm& window = run(QStringLiteral("Queries-1.txt"),
                           QStringLiteral("select ID_VENCLIE01, NOMBRE from VEN_CLIE_01 order by 1"));
    // A first export succeeds, so there is a complete file to compare against after the failing
    // one.
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    const QByteArray before = ReadBytes(exported(kUngroupedCsvFile));
    ASSERT_FALSE(before.isEmpty());
    // The save failure with ENOSPC is armed only around the next trigger. FailSave(0, 0) disarms
    // it straight after, so later saves in this run are unaffected.
    safe_save_testing::FailSave(1, ENOSPC);
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    safe_save_testing::FailSave(0, 0);
    // The message carries the system text for ENOSPC followed by the full target path.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("No space left on device: ") + exported(kUngroupedCsvFile)))
        << qPrintable(dialogs.last().text);
    // The bytes are unchanged, so the earlier export was not replaced by a partial file.
    EXPECT_EQ(ReadBytes(exported(kUngroupedCsvFile)), before);
    // The listing includes hidden files, so no leftover temporary file may sit beside the export.
    EXPECT_EQ(QDir(dataPath(kExportedFolder)).entryList(QDir::Files | QDir::Hidden), QStringList(kUngroupedCsvFile));
}

TEST_F(ResultExportWindowTest, AnUngroupedGridGoesToOneFileFailuresAreReportedAndAnEmptyGridGoesNowhere) {
    connectDemo();
    DataForm& window = run(QStringLiteral("Queries-1.txt"),
                           QStringLiteral("select ID_VENCLIE01, NOMBRE || ';' || coalesce(EMAIL, '') as N, FECHA_ALTA "
                                          "from VEN_CLIE_01 where ID_VENCLIE01 <= 3 order by 1"));
    // With no grouping, the whole grid goes to one file. N contains ';', so it is quoted.
    // FECHA_ALTA has no time and comes out as '2023-02-14'. An empty EMAIL still leaves "Mercado
    // Central;" quoted, because of the ';'.
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Saved to ") + exported(kUngroupedCsvFile));
    EXPECT_EQ(fileText(exported(kUngroupedCsvFile)),
              QStringLiteral("\"ID_VENCLIE01\";\"N\";\"FECHA_ALTA\"\r\n") +
                  QStringLiteral("1;\"Distribuidora Norte;compras@norte.example\";'2023-02-14'\r\n") +
                  QStringLiteral("2;\"Ferretería El Tornillo;pedidos@tornillo.example\";'2023-05-03'\r\n") +
                  QStringLiteral("3;\"Mercado Central;\";'2023-09-21'\r\n"));

    // A file that cannot be written is reported under the name of the ungrouped export.
    QFile::remove(exported(kUngroupedCsvFile));
    // A directory at the file's path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(exported(kUngroupedCsvFile)));
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Error"));
    // The error names the file under the data path itself, not under the export folder where it
    // would have gone.
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: Save to File ") + dataPath(kUngroupedCsvFile) + QLatin1Char('\n')))
        << qPrintable(dialogs.last().text);
    // The directory is removed, so the existence check at the end tests the empty-grid case, not
    // this leftover.
    ASSERT_TRUE(QDir().rmdir(exported(kUngroupedCsvFile)));

    // "where 1 = 0" gives a result with no rows.
    window.SetTexto(QStringLiteral("select * from GEN_PAIS_01 where 1 = 0"));
    window.ExecuteActual();
    WaitForFetches();
    window.Entry(QStringLiteral("SaveCsvMnu"))->trigger();
    // An empty grid only shows this message and writes no file.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("You must select cells from the grid"));
    EXPECT_FALSE(QFile::exists(exported(kUngroupedCsvFile)));
}

TEST_F(ResultExportWindowTest, CompareResultsAppendsTheReportToTheText) {
    connectDemo();
    DataForm& other = run(QStringLiteral("Queries-2.txt"), QStringLiteral("select * from GEN_PAIS_01 order by 1"));
    DataForm& self =
        run(QStringLiteral("Queries-1.txt"), QStringLiteral("select * from GEN_PAIS_01 where ID_GENPAIS01 <> 2 order by 1"));
    // The other window has all four countries, and this one lacks ID 2.
    ASSERT_EQ(other.Grid()->rowCount(), 4);
    ASSERT_EQ(self.Grid()->rowCount(), 3);
    // Sorted by name here: the other result is given the same order.
    ASSERT_TRUE(self.Grid()->sortBy(1));
    // Activating the other window and then this one makes the other the last active SQL window,
    // which the compare uses.
    activate(other);
    activate(self);
    ASSERT_EQ(LastActiveSqlWindow(), &other);

    EditorBuffer& text = self.editor();
    const QString before = text.text();
    // A selection of start 3 and length 2 is set, so the lines at 317 and 318 can show the compare
    // leaves it in place.
    text.setSelection(3, 2);
    // Earlier dialogs are cleared, so shown holds only what the compare brings up.
    dialogs.shown.clear();
    self.Entry(QStringLiteral("CompareResultsMnu"))->trigger();

    // The other grid now has the single key set by sortBy(1) here.
    EXPECT_EQ(other.Grid()->sortKeys(), std::vector<GridSortKey>({GridSortKey{1, false}}));
    // The row count difference (3 against 4) comes first, then the OK text.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Difference in number of result rows\r\nThis:  3\r\nOther: 4"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Compare OK, 2 cols 3 rows."));
    // The report is appended after the existing text. In name order, the first two records match,
    // and the third pairs Uruguay (ID 4) with España (ID 2), differing in all three fields. The
    // other side's fourth record is covered only by the count dialog.
    EXPECT_EQ(text.text(), before + QStringLiteral("\r\nStart Compare, this is GEN_PAIS_01 - ") + CurrentConnection().user +
                               QLatin1Char('@') + self.FromServerText() +
                               QStringLiteral(" \r\nRow 1\r\n   OK - Row 1 identical.\r\nRow 2\r\n   OK - Row 2 identical."
                                              "\r\nRow 3"
                                              "\r\n   Difference in data, Col ID_GENPAIS01\r\n   This:  4\r\n   Other: 2\r\n   --"
                                              "\r\n   Difference in data, Col NOMBRE\r\n   This:  Uruguay\r\n   Other: España\r\n   --"
                                              "\r\n   Difference in data, Col CODIGO_ISO\r\n   This:  UY\r\n   Other: ES\r\n   --"));
    // A non-empty server text keeps the "user@server" part of the expected head line meaningful.
    EXPECT_FALSE(self.FromServerText().isEmpty());
    EXPECT_EQ(text.selStart(), 3) << "the cursor stays";
    EXPECT_EQ(text.selLength(), 2);
}

TEST_F(ResultExportWindowTest, CompareWithItselfOrAWindowWithoutResultAsksForTheOtherWindow) {
    connectDemo();
    DataForm& self = run(QStringLiteral("Queries-1.txt"), QStringLiteral("select * from GEN_PAIS_01"));
    // Each use expects exactly one dialog, an unchanged editor text and the Windows menu open. It
    // then closes that menu and clears the active action, so the next use starts from a closed
    // menu bar.
    const auto asksForAnother = [&] {
        const QString before = self.editor().text();
        dialogs.shown.clear();
        self.Entry(QStringLiteral("CompareResultsMnu"))->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Select the other SQL Window to compare"));
        EXPECT_EQ(self.editor().text(), before);
        auto* windows = self.MenuBar->findChild<QMenu*>(QStringLiteral("WindowsMenu"));
        EXPECT_EQ(self.MenuBar->activeAction(), windows->menuAction()) << "the Windows menu is opened";
        windows->hide();
        self.MenuBar->setActiveAction(nullptr);
    };
    activate(self);
    // Clearing the active subwindow between two activations of the same window leaves it as the
    // last active SQL window, so the compare would be with itself.
    mdi->Area()->setActiveSubWindow(nullptr);
    activate(self);
    ASSERT_EQ(LastActiveSqlWindow(), &self);
    asksForAnother();

    // This window is opened but never executed, so it has no result to compare against.
    DataForm& other = open(QStringLiteral("Queries-2.txt"));
    activate(other);
    activate(self);
    ASSERT_EQ(LastActiveSqlWindow(), &other);
    ASSERT_EQ(other.Result(), nullptr);
    asksForAnother();
}

TEST_F(ResultExportWindowTest, SaveForCompareThenCompareToSavedStartsTheCompareTool) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select 1\r\n--*--\r\n"));
    // Built like CompareFileName: '/' becomes '-'. Both compare files live directly under the data
    // path.
    const QString server = QString(CurrentConnection().server).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString first = dataPath(QStringLiteral("1.") + server + QStringLiteral(".txt"));
    const QString second = dataPath(QStringLiteral("2.") + server + QStringLiteral(".txt"));

    // Comparing before anything was saved fails with the Error box and launches nothing.
    window.Entry(QStringLiteral("CompareSavedMnu"))->trigger();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: Compare Text\n"))) << qPrintable(dialogs.last().text);
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("Debe salvar para comparar primero")));
    EXPECT_TRUE(desktop.calls.isEmpty());

    // Saving writes this window's text unchanged as compare file 1.
    window.Entry(QStringLiteral("SaveCompareMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Saved as ") + first);
    EXPECT_EQ(fileText(first), QStringLiteral("select 1\r\n--*--\r\n"));

    // Another window compares its text with the one saved.
    DataForm& another = open(QStringLiteral("Queries-2.txt"));
    another.SetTexto(QStringLiteral("select 2\r\n"));
    // Comparing from a second window writes its own text to file 2 and passes both paths to the
    // desktop's compare call, leaving file 1 as saved.
    another.Entry(QStringLiteral("CompareSavedMnu"))->trigger();
    EXPECT_EQ(desktop.calls, QStringList({QStringLiteral("compare ") + first + QLatin1Char(' ') + second}));
    EXPECT_EQ(fileText(second), QStringLiteral("select 2\r\n"));
    EXPECT_EQ(fileText(first), QStringLiteral("select 1\r\n--*--\r\n"));
}

TEST_F(ResultExportWindowTest, CopyForVbPutsTheStatementUnderTheCursorOnTheClipboard) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // Statements are separated by "--*--" lines. The cursor below is put inside the second
    // statement.
    window.SetTexto(QStringLiteral("select 1\r\n--*--\r\n-- clients\r\nselect NOMBRE\r\nfrom VEN_CLIE_01;\r\n--*--\r\n"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    window.editor().setSelection(window.editor().text().indexOf(QStringLiteral("NOMBRE")), 0);
    window.Entry(QStringLiteral("CopyVBMnu"))->trigger();
    // The comment line and the trailing ';' are not carried over. "select NOMBRE" and "from
    // VEN_CLIE_01" become two quoted VB lines joined by " & _".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\"select NOMBRE \" & _\r\n\" from VEN_CLIE_01\""));

    // Nothing to prepare (the cursor on the last separator line): the clipboard is left alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The cursor at the very end is after the last separator line, where there is no statement to
    // copy.
    window.editor().setSelection(window.editor().length(), 0);
    window.Entry(QStringLiteral("CopyVBMnu"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

}  // namespace
