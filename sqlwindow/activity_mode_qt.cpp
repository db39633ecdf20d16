#include "sqlwindow/activity_mode_qt.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "db/current_connection.h"
#include "grid/result_grid_widget.h"
#include "editor/sql_editor_widget.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/safe_save.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/activity_compare.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
QString rowValue(const DataForm& window, const QString& column) {
    const ResultGrid& grid = *window.List;
    const RecordsetRef rs = grid.recordset();
    const int field = grid.columnIndex(column);
    const qint64 record = grid.currentRecord();
    if (!rs || field < 0 || record < 0) return {};
    const QVariant value = rs->valueAt(record, field);
    return value.isValid() ? value.toString().trimmed() : QString();
}

void copyOver(const QString& from, const QString& to) {
    QString reason;
    if (!CopyFileSafely(from, to, &reason))
        throw RaisedError(75, QStringLiteral("Windiff"),
                          QStringLiteral("Cannot copy ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") + reason);
}

void openRowFile(const DataForm& window, const QString& column) {
    const QString name = rowValue(window, column);
    if (!name.isEmpty()) NavigatorFor(QStringLiteral("The source window")).openFileWindow(TaskPath(name));
}

void compareWithPrevious(const DataForm& window) {
    const QString current = rowValue(window, QStringLiteral("filename"));
    const QString previous = rowValue(window, QStringLiteral("filenameprev"));
    if (current.isEmpty() || previous.isEmpty()) return;
    const QString left = DataPath(kCompareCurrentFile);
    const QString right = DataPath(kComparePreviousFile);
    copyOver(TaskPath(current), left);
    copyOver(TaskPath(previous), right);
    CompareFiles(left, right);
}

void compareWithDatabase(const DataForm& window) {
    const ActivityObject object = ParseActivityObject(rowValue(window, QStringLiteral("object")));
    StoredCode* code = App().storedCode;
    if (!code) RaiseWindowUnavailable(QStringLiteral("Reading stored source"));
    const std::optional<QString> source = code->readObjectSource(object.type, object.owner, object.name);
    if (!source) return;
    const QString today = TaskPath(TodaysSourceFile(CurrentConnection().server));
    if (!WriteTextFile(today, *source)) return;
    const QString logged = rowValue(window, QStringLiteral("filename"));
    if (logged.isEmpty()) return;
    const QString beside = PathJoin(FolderOf(today), QStringLiteral("Log-") + FileTitle(logged) + QStringLiteral(".txt"));
    copyOver(TaskPath(logged), beside);
    CompareFiles(today, beside);
}

QPushButton* button(QFrame* frame, const char* name, const char* caption, std::function<void()> action) {
    auto* b = new QPushButton(QString::fromUtf8(caption), frame);
    b->setObjectName(QString::fromLatin1(name));
    QObject::connect(b, &QPushButton::clicked, frame, [action = std::move(action)] {
        try {
            action();
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("Windiff"), ErrorFromException(e, QStringLiteral("Kelvora"), -1));
        }
    });
    frame->layout()->addWidget(b);
    return b;
}
}  // namespace

QFrame* BuildActivityFrame(DataForm& window, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("FrameActivity"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    DataForm* w = &window;
    button(frame, "WindiffDbCmd", "Windiff con DB", [w] { compareWithDatabase(*w); });
    button(frame, "OpenFileCmd", "Open File", [w] { openRowFile(*w, QStringLiteral("filename")); });
    button(frame, "WindiffCmd", "<- WinDiff ->", [w] { compareWithPrevious(*w); });
    button(frame, "OpenFilePrevCmd", "Open File (Prev)", [w] { openRowFile(*w, QStringLiteral("filenameprev")); });
    return frame;
}

void NarrowActivityColumns(ResultGrid& grid) {
    const struct {
        const char* column;
        int twips;
    } limits[] = {{"server", 3000}, {"object", 5000}};
    for (const auto& limit : limits) {
        const int column = grid.columnIndex(QString::fromLatin1(limit.column));
        const int most = TwipsToPixels(limit.twips);
        if (column >= 0 && grid.columnWidth(column) > most) grid.setColumnWidth(column, most);
    }
}

void OpenActivityWindow() {
    CommandWindow& found = OpenSqlWindow(QStringLiteral("Activity.txt"), true);
    auto* window = qobject_cast<DataForm*>(found.commandObject());
    if (!window) RaiseWindowUnavailable(QStringLiteral("The activity window"));
    window->LocalSqliteMode = true;
    window->RefreshCaption();
    if (!window->Texto->buffer().text().isEmpty()) return;
    window->SetTexto(ActivityQueriesText(CurrentTaskId()));
    window->ExecuteFirst();
}

void CompareFiles(const QString& left, const QString& right) { DesktopFor(QStringLiteral("The compare tool")).compareFiles(left, right); }
