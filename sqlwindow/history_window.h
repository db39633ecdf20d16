#pragma once
// HistoryForm, the History window: the statements run, searched as the words are typed (and by
// server, this task, errors only, dates), newest first; the chosen one shown in colour, put into
// the last SQL window at its cursor (Enter) or copied. One instance for the run. Searches run
// on a thread of their own with their own connection to local.db3: the window never waits.
#include "db/run_history.h"
#include "tasks/child_window.h"
#include <QThread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTimer;
class QTreeWidget;
class SqlEditorWidget;

inline const QString kTipoHistoryForm = QStringLiteral("HistoryForm");

// Lives on the search thread.
class HistorySearcher : public QObject {
    Q_OBJECT
public:
    explicit HistorySearcher(QString databasePath) : path_(std::move(databasePath)) {}
    ~HistorySearcher() override;
public slots:
    void search(quint64 generation, const HistoryQuery& query);
signals:
    void found(quint64 generation, const std::vector<HistoryEntry>& entries, const QString& error);

private:
    QString path_;
    std::unique_ptr<db::Connection> db_;
};

class HistoryForm : public ChildWindow {
    Q_OBJECT
public:
    explicit HistoryForm(QWidget* parent = nullptr);
    ~HistoryForm() override;
    void Init();

    QString Tipo() const override { return kTipoHistoryForm; }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;

    // The search the filters make now.
    HistoryQuery Query() const;
    // Starts a search now (typing starts one after a short pause).
    void Search();
    // The statement of the chosen row; empty without one.
    QString ChosenStatement() const;
    // Enter: the chosen statement into the last SQL window at its cursor.
    void InsertChosen();
    void CopyChosen();
    // Rows shown by the last search that came back.
    int RowCount() const;
    bool Searching() const { return pending_ != shown_; }

    QMenuBar* MenuBar = nullptr;
    QLineEdit* SearchTxt = nullptr;
    QLineEdit* ServerTxt = nullptr;
    QLineEdit* SinceTxt = nullptr;
    QLineEdit* UntilTxt = nullptr;
    QCheckBox* TaskChk = nullptr;
    QCheckBox* ErrorsChk = nullptr;
    QTreeWidget* List = nullptr;
    SqlEditorWidget* Preview = nullptr;
    QLabel* StatusLb = nullptr;
    QLabel* Control = nullptr;

signals:
    void searchAsked(quint64 generation, const HistoryQuery& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFound(quint64 generation, const std::vector<HistoryEntry>& entries, const QString& error);
    void showChosen();

    QThread thread_;
    HistorySearcher* searcher_ = nullptr;
    QTimer* typing_ = nullptr;
    std::vector<HistoryEntry> entries_;
    quint64 pending_ = 0;
    quint64 shown_ = 0;
};

// The History window: the open one, else a new one; shown. Raises when it cannot be made.
HistoryForm& ShowHistoryWindow();
// The "HistoryForm" window kind and the Tools command that opens it.
void RegisterHistoryWindowKind();
