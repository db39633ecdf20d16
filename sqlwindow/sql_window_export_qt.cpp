// The SQL window's export and compare commands.
#include "db/current_connection.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/clipboard_qt.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/safe_save.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/activity_mode_qt.h"
#include "sqlwindow/result_export.h"
#include "sqlwindow/sql_window.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <memory>

namespace {
constexpr qint64 kRecordsBetweenEvents = 100;

void reportFrom(const QString& position, const std::exception& e) {
    ReportError(position, ErrorFromException(e, QStringLiteral("Kelvora"), -1));
}

void inform(const QString& text) { CurrentDialogs().message(QString(), text, MsgIcon::Information); }

// The user named in the Connect window; without that window (the command-line companion) the
// connection's user.
QString connectWindowUser() {
    const Connector* connector = App().connector;
    return connector ? connector->connectWindowUser() : CurrentConnection().user;
}

// A file in the data folder, its name taken as it is (a "\" in a server name stays a character).
QString inDataFolder(const QString& name) { return QDir(App().dataFolder).filePath(name); }

// A sort the grid refused, raised.
void sortBy(ResultGrid& grid, const GridSortKey& key) {
    if (grid.setSortKeys({key})) return;
    const db::DbError& error = grid.lastError();
    throw RaisedError(int(error.number), error.source, error.description);
}

// One CSV file written line by line, CR LF after each; it replaces the file named only once
// complete, so a failed export leaves an older file as it was.
class CsvFile {
public:
    void open(const QString& path) {
        close();
        file_ = std::make_unique<SafeSaveFile>(path);
        if (!file_->create()) fail();
    }
    void line(const QString& text) {
        const QByteArray bytes = (text + kCrLf).toUtf8();
        if (file_->write(bytes) != bytes.size()) fail();
    }
    void close() {
        if (file_ && !file_->commit()) fail();
        file_.reset();
    }

private:
    [[noreturn]] void fail() {
        const QString text = file_->reason() + QStringLiteral(": ") + file_->path();
        file_.reset();
        throw RaisedError(75, QStringLiteral("Save to File"), text);
    }
    std::unique_ptr<SafeSaveFile> file_;
};

// A group of the first group-by column: its value and how many records it covers.
struct CsvGroup {
    QString value;
    qint64 records = 0;
};
}  // namespace

void DataForm::saveToCsv() {
    if (refuseWhileFetching() || !requireRows()) return;
    try {
        // Taken before any event is processed: the rows written are those of this moment.
        const RecordsetRef rs = Result();
        const ResultGridModel& model = *List->model();
        std::vector<int> fields;
        QStringList captions;
        for (int c = 0; c < List->columnCount(); ++c) {
            if (!List->isColumnVisible(c)) continue;
            fields.push_back(c);
            captions << List->columnCaption(c);
        }
        // Records of a group lie together in the current order: counting them covers collapsed
        // groups too, whose records have no grid rows.
        std::vector<CsvGroup> groups;
        for (int row = 0; !List->groupBy().empty() && row < List->rowCount(); ++row) {
            if (List->rowKind(row) != GridRowKind::Group || model.groupLevel(row) != 0) continue;
            const int column = model.groupColumn(row);
            groups.push_back({ResultGridModel::DisplayText(rs->field(column), model.groupValue(row)), model.groupRecordCount(row)});
        }

        const QString folder = QDir(App().dataFolder).filePath(kExportedFolder);
        QDir().mkpath(folder);
        const QString header = CsvHeaderLine(captions);
        const qint64 total = rs->recordCount();
        CsvFile file;
        qint64 record = 0;
        const auto writeRecords = [&](qint64 end) {
            for (; record < end && record < total; ++record) {
                file.line(CsvDataLine(*rs, record, fields));
                if ((record + 1) % kRecordsBetweenEvents == 0) QApplication::processEvents();
            }
        };
        QString saved;
        if (groups.empty()) {
            saved = QDir(folder).filePath(kUngroupedCsvFile);
            file.open(saved);
            file.line(header);
            writeRecords(total);
        } else {
            QStringList values;
            for (const CsvGroup& group : groups) values << group.value;
            const QStringList names = GroupCsvFileNames(values);
            for (size_t g = 0; g < groups.size(); ++g) {
                file.open(QDir(folder).filePath(names[qsizetype(g)]));
                file.line(CsvField(groups[g].value));
                file.line(header);
                // Rows added after the grouping follow the last group, as the grid shows them.
                writeRecords(g + 1 < groups.size() ? record + groups[g].records : total);
            }
            saved = QDir(folder).filePath(QStringLiteral("*.csv"));
        }
        file.close();
        inform(QStringLiteral("Saved to ") + saved);
    } catch (const std::exception& e) {
        reportFrom(QStringLiteral("Save to File ") + DataPath(kUngroupedCsvFile), e);
    }
}

void DataForm::compareResults() {
    DataForm* other = LastActiveSqlWindow();
    if (!other || other == this || !other->Result()) {
        inform(kSelectOtherSqlWindow);
        if (auto* windows = MenuBar->findChild<QMenu*>(QStringLiteral("WindowsMenu")))
            MenuBar->setActiveAction(windows->menuAction());
        return;
    }
    if (refuseWhileFetching() || other->refuseWhileFetching()) return;
    bool busy = false;
    const auto pointer = qScopeGuard([&busy] {
        if (busy) BusyOff();
    });
    try {
        const RecordsetRef mine = Result();
        const RecordsetRef theirs = other->Result();
        if (!mine) throw RaisedError(91, QStringLiteral("comparing"), QStringLiteral("This window has no result"));
        if (mine->recordCount() != theirs->recordCount())
            inform(CountDifferenceText(kRowCountDifference, mine->recordCount(), theirs->recordCount()));
        if (mine->fieldCount() != theirs->fieldCount())
            inform(CountDifferenceText(kColumnCountDifference, mine->fieldCount(), theirs->fieldCount()));

        BusyOn();
        busy = true;
        if (!List->sortKeys().empty()) {
            // Both results in the order of this grid's first sort key, each grid keeping its grouping.
            const GridSortKey first = List->sortKeys().front();
            sortBy(*List, first);
            const int column = other->List->columnIndex(List->columnKey(first.column));
            if (column >= 0) sortBy(*other->List, GridSortKey{column, first.descending});
        }
        const QString head = CompareHeadLine(fromTable_, connectWindowUser(), FromServerText());
        const ResultComparison comparison = CompareResults(*mine, *theirs);
        busy = false;
        BusyOff();

        EditorBuffer& text = editor();
        const int selStart = text.selStart();
        const int selLength = text.selLength();
        text.replaceRange(text.length(), 0, head + comparison.lines);
        text.setSelection(selStart, selLength);
        inform(CompareOkText(comparison));
    } catch (const std::exception& e) {
        reportFrom(QStringLiteral("comparing"), e);
    }
}

void DataForm::saveForCompare() {
    try {
        const QString path = inDataFolder(CompareFileName(1, CurrentConnection().server));
        if (!WriteTextFile(path, editor().text())) return;
        ResultExport().savedCompareFile = path;
        inform(QStringLiteral("Saved as ") + path);
    } catch (const std::exception& e) {
        reportFrom(QStringLiteral("Compare Text"), e);
    }
}

void DataForm::compareToSaved() {
    try {
        const QString path = inDataFolder(CompareFileName(2, CurrentConnection().server));
        if (!WriteTextFile(path, editor().text())) return;
        const QString saved = ResultExport().savedCompareFile;
        if (saved.isEmpty()) throw RaisedError(5, QStringLiteral("Compare Text"), kMustSaveFirst);
        CompareFiles(saved, path);
    } catch (const std::exception& e) {
        reportFrom(QStringLiteral("Compare Text"), e);
    }
}

void DataForm::copyForVb() {
    try {
        const QString statement = GetCurrentStatement();
        if (statement.isEmpty()) return;
        SetClipboardText(CopyForVbText(statement));
    } catch (const std::exception& e) {
        reportFrom(QStringLiteral("Copy for VB"), e);
    }
}
