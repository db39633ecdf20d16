/*
 * Implements the grid printer button. The constructor builds a popup menu with two entries that
 * run the print and PDF commands, and a checkable entry that toggles the total of the last clicked
 * header column. A window binds a grid and a title, and Data reads the grid's columns and rows
 * through ReadGridForPrint each time a command or the menu needs them. The jobs that do the
 * printing sit in file-scope function pointers, which PrintJobsReady fills on first use through
 * the weakly linked installer and then through the opener. An event filter on the parent window
 * keeps the button at the window's right edge.
 */
#include "printing/grid_print_widget.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/layout_qt.h"
#include "grid/result_grid_widget.h"
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>

GridPrint::GridPrint(QWidget* window, int rightTwips, int top) : QToolButton(window), right_(TwipsToPixels(rightTwips)), top_(top) {
    setObjectName(QStringLiteral("GridPrint"));
    setText(QStringLiteral("Print"));
    setToolTip(QStringLiteral("Print the grid"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridPrintMenu"));
    menu->addAction(QStringLiteral("&Print..."), this, [this] { PrintCommand(); })->setObjectName(QStringLiteral("GridPrintMnu"));
    menu->addAction(QStringLiteral("Save as &PDF..."), this, [this] { SaveAsPdfCommand(); })
        ->setObjectName(QStringLiteral("GridPdfMnu"));
    menu->addSeparator();
    // The entry reads the grid afresh and toggles the total whose key is the clicked column's.
    // QStringList::value gives an empty key when the column is past the end of the list.
    totalEntry_ = menu->addAction(QString(), this, [this] {
        if (grid_ && clickedColumn_ >= 0) {
            const GridPrintData data = Data();
            ToggleTotal(totals_, data, data.keys.value(clickedColumn_));
        }
    });
    totalEntry_->setObjectName(QStringLiteral("GridTotalMnu"));
    totalEntry_->setCheckable(true);
    // The entry's text, enabled state and check mark are recomputed at every opening, because the
    // clicked column and the totals can change between openings.
    connect(menu, &QMenu::aboutToShow, this, &GridPrint::aboutToShowMenu);
    setMenu(menu);
    // The list always holds exactly kPageTextCount strings, so each of the page-text places can be
    // indexed.
    pageTexts_ = QStringList(kPageTextCount, QString());
    hide();
    if (window) window->installEventFilter(this);
    // The size must be known before place runs, because place subtracts width() from the window's
    // width.
    resize(sizeHint());
    place();
}

void GridPrint::SetPageTexts(const QStringList& texts) {
    // Extra texts are dropped and missing ones are padded with empty strings. Three texts get
    // three empty ones appended to make six.
    pageTexts_ = texts.mid(0, kPageTextCount);
    while (pageTexts_.size() < kPageTextCount) pageTexts_ << QString();
}

void GridPrint::SetUp(AppContainer* app) {
    SetApplication(app);
    SetPageTexts(DefaultPageTexts());
}

void GridPrint::Bind(ResultGrid* grid, const QString& title, const QString& totals) {
    AttachGrid(grid);
    SetTitle(title);
    ShowComponent();
    SetTotals(totals);
}

void GridPrint::BindWithTotals(ResultGrid* grid, const QString& title) {
    // With no grid or no recordset the totals list is empty, so binding clears any earlier totals.
    const auto rows = grid ? grid->recordset() : nullptr;
    Bind(grid, title, rows ? GridTotals(rows->fields()).join(QLatin1Char(',')) : QString());
}

void GridPrint::ForwardHeaderClicks(ResultGrid* grid) {
    connect(grid, &ResultGrid::headerClicked, this, [this, grid](int column, bool*) { HeaderClicked(column, grid); });
}

void GridPrint::SetTotals(const QString& list) { totals_ = ParseTotalsList(list); }

void GridPrint::ShowComponent() {
    place();
    show();
    raise();
}

void GridPrint::HeaderClicked(int column, ResultGrid* grid) {
    // A click from another grid, or any click after Release (grid_ is null then), leaves the
    // remembered column unchanged.
    if (grid && grid == grid_) clickedColumn_ = column;
}

// Setting clickedColumn_ back to -1 disables the total entry until a header of a newly bound grid
// is clicked.
void GridPrint::Release() {
    grid_ = nullptr;
    app_ = nullptr;
    clickedColumn_ = -1;
    hide();
}

GridPrintData GridPrint::Data() const {
    // Without a grid the data is empty apart from the title, so the total entry stays disabled.
    if (!grid_) return GridPrintData{title_, {}, {}, {}, {}};
    return ReadGridForPrint(*grid_, title_);
}

namespace {
// Filled by SetGridPrintJobs. Both pointers stay null until the printer library installs them.
GridPrintJobs g_jobs;
std::function<void()> g_opener;
}  // namespace

// Defined where the printer library is linked into the program (the tests); else null.
extern "C" void kelvora_install_print_jobs() __attribute__((weak));

void SetGridPrintJobs(const GridPrintJobs& jobs) { g_jobs = jobs; }
void SetPrintingOpener(std::function<void()> open) { g_opener = std::move(open); }

// The jobs, their library opened when they are not there yet; a failure is shown.
static bool PrintJobsReady() {
    QString error = QStringLiteral("Printing is not available.");
    try {
        // A weak symbol's address is null when no definition is linked, so the installer is called
        // only where it exists. The opener is tried only if the jobs are still missing after that.
        if (!g_jobs.printOnCurrentPrinter && kelvora_install_print_jobs) kelvora_install_print_jobs();
        if (!g_jobs.printOnCurrentPrinter && g_opener) g_opener();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Both jobs must be present. Otherwise the default message, or the text of an exception thrown
    // by the installer or the opener, is shown, and false is returned.
    if (g_jobs.printOnCurrentPrinter && g_jobs.saveAsPdf) return true;
    CurrentDialogs().message(QString(), error, MsgIcon::Critical);
    return false;
}

void GridPrint::PrintCommand() {
    if (grid_ && PrintJobsReady()) g_jobs.printOnCurrentPrinter(*this);
}

void GridPrint::SaveAsPdfCommand() {
    if (!grid_) return;
    QString name = title_;
    // Each run of characters that are not word characters, dots or hyphens becomes one underscore.
    // The title "Sales 2/3" becomes "Sales_2_3", which is then suggested as "Sales_2_3.pdf".
    name.replace(QRegularExpression(QStringLiteral("[^\\w.-]+")), QStringLiteral("_"));
    // An empty path means the dialog was cancelled, so nothing is saved and nothing is shown.
    const QString path = CurrentDialogs().saveFileName(QStringLiteral("Save as PDF"), name + QStringLiteral(".pdf"),
                                                        QStringLiteral("PDF (*.pdf);;All (*)"));
    // Like the CSV export, it says where the file went: the dialog may have started elsewhere.
    if (!path.isEmpty() && SaveAsPdf(path))
        CurrentDialogs().message(QString(), QStringLiteral("Saved to ") + QFileInfo(path).absoluteFilePath(),
                                 MsgIcon::Information);
}

// PrintJobsReady is checked first, so saveAsPdf is only called once both jobs are set.
bool GridPrint::SaveAsPdf(const QString& path) { return PrintJobsReady() && g_jobs.saveAsPdf(*this, path); }

bool GridPrint::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the parent window re-place the button, and every event still goes on to the
    // base filter.
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QToolButton::eventFilter(watched, event);
}

void GridPrint::place() {
    // Keeps right_ pixels between the button's right side and the window's right edge. For
    // example, an 800-pixel window, a 60-pixel button and a right_ of 13 put the button at x 727.
    if (auto* window = parentWidget()) move(window->width() - width() - right_, top_);
}

void GridPrint::aboutToShowMenu() {
    const GridPrintData data = Data();
    // A clicked column beyond the grid's current columns, for example after a rebind with fewer
    // columns, counts as no column.
    const bool column = clickedColumn_ >= 0 && clickedColumn_ < data.keys.size();
    totalEntry_->setEnabled(column);
    totalEntry_->setText(column ? QStringLiteral("Total of ") + data.captions.value(clickedColumn_)
                                : QStringLiteral("Total of the clicked column"));
    bool has = false;
    if (column)
        for (const GridTotal& t : totals_) has = has || data.columnOf(t.column) == clickedColumn_;
    totalEntry_->setChecked(has);
}

GridPrintData ReadGridForPrint(const ResultGrid& grid, const QString& title) {
    GridPrintData data;
    data.title = title;
    const int columns = grid.columnCount();
    // Keys, captions and visibility are read for every column, hidden ones included, so column
    // indexes in the data match the grid's.
    for (int c = 0; c < columns; ++c) {
        data.keys << grid.columnKey(c);
        data.captions << grid.columnCaption(c);
        data.visible.push_back(grid.isColumnVisible(c));
    }
    const auto rs = grid.recordset();
    // Without a recordset the data still has its columns but no rows.
    if (!rs) return data;
    const qint64 records = rs->recordCount();
    data.rows.reserve(size_t(records));
    for (qint64 r = 0; r < records; ++r) {
        QStringList row;
        row.reserve(columns);
        // Each cell goes through ResultGridModel::DisplayText with its field, so the rows hold
        // text rather than raw values.
        for (int c = 0; c < columns; ++c) row << ResultGridModel::DisplayText(rs->field(c), rs->valueAt(r, c));
        data.rows.push_back(std::move(row));
    }
    return data;
}
