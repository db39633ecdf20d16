#pragma once
// GridPrint, the grid printer that sits beside a result grid: a small button at the window's
// right edge whose menu prints the grid on the current printer or saves it as a PDF file. The
// window sets it up at load, binds it to the grid when rows are bound, forwards header clicks
// and releases it at unload. None of its calls throws: a window works on without it.
#include "grid/result_grid_widget.h"
#include "printing/grid_print_layout.h"
#include <QPointer>
#include <QToolButton>
#include <functional>

class AppContainer;
class GridPrint;
class QAction;

// What puts a GridPrint's pages on a printer: in the library that links the printer support,
// which sets them when it is opened. The opener opens it (set by the program's composition).
struct GridPrintJobs {
    // After the printer dialog, on the current printer; false when cancelled or failed (shown).
    bool (*printOnCurrentPrinter)(GridPrint& grid) = nullptr;
    // A PDF file at path on the current printer's page; false on error (shown).
    bool (*saveAsPdf)(GridPrint& grid, const QString& path) = nullptr;
};
void SetGridPrintJobs(const GridPrintJobs& jobs);
void SetPrintingOpener(std::function<void()> open);

class GridPrint : public QToolButton {
    Q_OBJECT
public:
    // Hidden until the window shows it; kept rightTwips from the window's right edge, top
    // pixels from its top, whenever the window is resized.
    explicit GridPrint(QWidget* window, int rightTwips = 200, int top = 0);

    // Set-up: the application object, then the six page texts.
    void SetApplication(AppContainer* app) { app_ = app; }
    void SetPageTexts(const QStringList& texts);
    // Both, with the page texts every window uses.
    void SetUp(AppContainer* app);

    // Binding: the grid, the title, shown, the totals list ("count A, sum B").
    void Bind(ResultGrid* grid, const QString& title, const QString& totals);
    // Bind with the totals list of the grid's fields (GridTotals).
    void BindWithTotals(ResultGrid* grid, const QString& title);
    void AttachGrid(ResultGrid* grid) { grid_ = grid; }
    void SetTitle(const QString& title) { title_ = title; }
    void SetTotals(const QString& list);
    void ShowComponent();
    // A column header of the grid was clicked: the menu offers to add or remove its total.
    void HeaderClicked(int column, ResultGrid* grid);
    // Every header click of grid is forwarded to HeaderClicked.
    void ForwardHeaderClicks(ResultGrid* grid);
    // Forgets the grid and the application object and hides.
    void Release();

    AppContainer* Application() const { return app_; }
    ResultGrid* Grid() const { return grid_; }
    QString Title() const { return title_; }
    QStringList PageTexts() const { return pageTexts_; }
    QString TotalsList() const { return TotalsListText(totals_); }

    // The grid's visible columns and all its rows, as the grid shows them.
    GridPrintData Data() const;
    const std::vector<GridTotal>& Totals() const { return totals_; }
    // The menu's commands: print on the current printer (after the printer dialog), save as
    // a PDF file (after the file dialog), then says where it is. Errors are shown in a box.
    void PrintCommand();
    void SaveAsPdfCommand();
    // Prints to a PDF file, errors shown in a box; false on error.
    bool SaveAsPdf(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void aboutToShowMenu();

    AppContainer* app_ = nullptr;
    QPointer<ResultGrid> grid_;
    QString title_;
    QStringList pageTexts_;
    std::vector<GridTotal> totals_;
    int clickedColumn_ = -1;
    int right_ = 0;
    int top_ = 0;
    QAction* totalEntry_ = nullptr;
};

// The grid a window's component should print: ResultGrid reads its own recordset.
GridPrintData ReadGridForPrint(const ResultGrid& grid, const QString& title);
