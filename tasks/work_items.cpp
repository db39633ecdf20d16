#include "tasks/work_items.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "tasks/mdi_windows.h"
#include "foundation/features.h"

namespace {
bool is(const QString& type, const char* word) {
    return type.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
}  // namespace

ItemAction ItemActionFor(const ItemRef& item, int mode) {
    const QString& t = item.type;
    if (is(t, "Table")) return mode == kViewDataMode ? ItemAction::ViewData : ItemAction::DescTable;
    if (is(t, "View")) return mode == kViewDataMode ? ItemAction::ViewData : ItemAction::ShowCode;
    if (is(t, "File")) {
        const bool text = FileExtension(item.name).compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
        return text ? ItemAction::FileWindow : ItemAction::OpenFile;
    }
    if (is(t, "SQL")) return ItemAction::SqlWindow;
    if (is(t, "Objects")) return ItemAction::AllObjects;
    if (is(t, "Exe")) return ItemAction::RunProgram;
    if (is(t, "Doc")) return ItemAction::OpenDocument;
    return ItemAction::ShowCode;
}

bool CanListReferences(const ItemRef& item) { return !is(item.type, "File"); }

void OpenItem(const QString& caption, int mode, const QString& taskFolder) {
    const ItemRef item = ParseItemCaption(caption);
    if (!CaptionParses(item)) return;
    const QString fullPath = ItemFullPath(item, taskFolder);
    switch (ItemActionFor(item, mode)) {
    case ItemAction::DescTable:
        NavigatorFor(QStringLiteral("The table window")).describeTable(item.name, item.location);
        break;
    case ItemAction::ViewData:
        NavigatorFor(QStringLiteral("The SQL window")).viewTableData(item.name, item.location);
        break;
    case ItemAction::ShowCode:
        NavigatorFor(QStringLiteral("The source window")).showObjectCode(item.type, item.location, item.name, 0);
        break;
    case ItemAction::FileWindow:
        NavigatorFor(QStringLiteral("The source window")).openFileWindow(PathJoin(fullPath, item.name));
        break;
    case ItemAction::OpenFile:
        DesktopFor(QStringLiteral("The shell")).shellOpen(PathJoin(fullPath, item.name), fullPath);
        break;
    case ItemAction::SqlWindow:
        NavigatorFor(QStringLiteral("The SQL window")).openSqlWindow(item.location);
        break;
    case ItemAction::AllObjects:
        NavigatorFor(QStringLiteral("The all-objects window")).openAllObjects(fullPath);
        break;
    case ItemAction::RunProgram:
        DesktopFor(QStringLiteral("The shell")).shellRun(QLatin1Char('"') + fullPath + QLatin1Char('"'), taskFolder);
        break;
    case ItemAction::OpenDocument:
        DesktopFor(QStringLiteral("The shell")).shellOpen(fullPath, taskFolder);
        break;
    }
}
