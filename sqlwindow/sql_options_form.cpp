/*
 * Builds the SQL Window Options dialog and keeps SqlOptions() in step with its controls. The
 * constructor lays out the controls, restores them from the "SQL Options" section of the options
 * file, copies the checks and the width choice into SqlOptions(), and registers itself as the
 * loaded window; the destructor unregisters it. Check boxes update the shared state on every
 * toggle, while the width choice is copied only at construction and when Close is pressed. Unload
 * writes the controls back, and ShowSqlOptionsWindow shows the registered window modally.
 */
#include "sqlwindow/sql_options_form.h"
#include "db/query.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_windows.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("SQL Options");
const QString kHelpFile = QStringLiteral("AbrevHelp.txt");

// A function-local static, so every use sees the same pointer. It holds the most recently
// constructed window.
SQLOptions*& loadedWindow() {
    static SQLOptions* window = nullptr;
    return window;
}

// Persisted under their caption.
template <typename Button>
Button* captionButton(const char* objectName, const QString& caption, QWidget* parent) {
    // The tag holds no Name= entry, unlike the two Disable boxes, so the stored key follows the
    // caption.
    auto* button = new Button(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setProperty("tag", QStringLiteral("Auto=Ini"));
    return button;
}

QGroupBox* frame(const char* objectName, const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

}  // namespace

SQLOptions::SQLOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SQLOptions"));
    setWindowTitle(QStringLiteral("SQL Window Options"));
    build();
    // Controls must exist before RestoreWindowQt fills them. SqlOptions() is filled only
    // afterwards, so it receives the restored values rather than the defaults.
    RestoreWindowQt(this, kSection, App().optionsFile);
    takeChecks();
    SqlOptions().colWidthAdjust = ColWidthChoice();
    // The window is registered last, once it is complete.
    loadedWindow() = this;
}

SQLOptions::~SQLOptions() {
    // The pointer is cleared only when this window is the registered one, so destroying an older
    // window does not unregister a newer one.
    if (loadedWindow() == this) loadedWindow() = nullptr;
}

void SQLOptions::build() {
    auto* grid = new QGridLayout(this);
    // The dialog takes exactly its layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    auto* advanced = frame("AdvancedFrame", QStringLiteral("Advanced User"), this);
    auto* advancedColumn = new QVBoxLayout(advanced);
    SkipConfirmCommit = captionButton<QCheckBox>("SkipConfirmCommit", QStringLiteral("Skip &Commit Confirmation "), advanced);
    SkipConfirmRollback =
        captionButton<QCheckBox>("SkipConfirmRollback", QStringLiteral("Skip &Rollback Confirmation"), advanced);
    advancedColumn->addWidget(SkipConfirmCommit);
    advancedColumn->addWidget(SkipConfirmRollback);
    grid->addWidget(advanced, 0, 0);

    auto* width = frame("ColWidthFrame", QStringLiteral("Col &Width Adjust"), this);
    auto* widthColumn = new QVBoxLayout(width);
    AdjToData = captionButton<QRadioButton>("AdjToData", QStringLiteral("To &Data"), width);
    AdjToCol = captionButton<QRadioButton>("AdjToCol", QStringLiteral("To Col &Name"), width);
    AdjBoth = captionButton<QRadioButton>("AdjBoth", QStringLiteral("&Both"), width);
    // To Data is checked before the restore, so with nothing stored the choice is 0.
    AdjToData->setChecked(true);
    for (QRadioButton* option : {AdjToData, AdjToCol, AdjBoth}) widthColumn->addWidget(option);
    // The width frame spans rows 0 and 1 of column 1.
    grid->addWidget(width, 0, 1, 2, 1);

    auto* buffer = frame("DBMSOutputFrame", QStringLiteral("DBMS Output Buffer"), this);
    auto* bufferRow = new QHBoxLayout(buffer);
    auto* mbLabel = new QLabel(QStringLiteral("MB:"), buffer);
    // Shows the buffer size in whole megabytes, rounded down by integer division.
    DBMSOutPutMB = new QLineEdit(QString::number(kServerOutputBufferBytes / (1024 * 1024)), buffer);
    DBMSOutPutMB->setObjectName(QStringLiteral("DBMSOutPutMB"));
    mbLabel->setBuddy(DBMSOutPutMB);
    bufferRow->addWidget(mbLabel);
    bufferRow->addWidget(DBMSOutPutMB);
    grid->addWidget(buffer, 1, 0);

    // Both check boxes are captioned "Disable": each needs its own key, or one would restore
    // the other's value.
    auto* abbreviations = frame("AbrevFrame", QStringLiteral("&Abreviations"), this);
    auto* abbreviationsColumn = new QVBoxLayout(abbreviations);
    DisableAbrevChk = new QCheckBox(QStringLiteral("Disable"), abbreviations);
    DisableAbrevChk->setObjectName(QStringLiteral("DisableAbrevChk"));
    DisableAbrevChk->setProperty("tag", QStringLiteral("Name=Disable Abreviations,Auto=Ini"));
    abbreviationsColumn->addWidget(DisableAbrevChk);
    grid->addWidget(abbreviations, 2, 0);

    auto* logSession = frame("LogSessionFrame", QStringLiteral("&Log Session"), this);
    auto* logColumn = new QVBoxLayout(logSession);
    LogSessionDisableChk = new QCheckBox(QStringLiteral("Disable"), logSession);
    LogSessionDisableChk->setObjectName(QStringLiteral("LogSessionDisableChk"));
    LogSessionDisableChk->setProperty("tag", QStringLiteral("Name=Disable Log Session,Auto=Ini"));
    logColumn->addWidget(LogSessionDisableChk);
    grid->addWidget(logSession, 2, 1);

    AbrevHelpCmd = new QPushButton(QStringLiteral("Abreviations Help"), this);
    AbrevHelpCmd->setObjectName(QStringLiteral("AbrevHelpCmd"));
    CMdOk = new QPushButton(QStringLiteral("&Close"), this);
    CMdOk->setObjectName(QStringLiteral("CMdOk"));
    CMdOk->setDefault(true);
    grid->addWidget(AbrevHelpCmd, 3, 0, Qt::AlignLeft);
    grid->addWidget(CMdOk, 3, 1, Qt::AlignRight);

    // Ticks count at once: the window is modal, but statements may be prepared meanwhile
    // (the help window, another window's timer).
    for (QCheckBox* box : {SkipConfirmCommit, SkipConfirmRollback, DisableAbrevChk, LogSessionDisableChk})
        connect(box, &QCheckBox::toggled, this, [this] { takeChecks(); });
    // Close hides the window rather than destroying it, so the window is kept for the run. The
    // width choice reaches SqlOptions() only here and at construction, not when a radio button is
    // toggled.
    connect(CMdOk, &QPushButton::clicked, this, [this] {
        hide();
        SqlOptions().colWidthAdjust = ColWidthChoice();
    });
    connect(AbrevHelpCmd, &QPushButton::clicked, this, [this] { showAbbreviationHelp(); });
}

void SQLOptions::takeChecks() {
    SqlOptionsState& options = SqlOptions();
    // All four check boxes are copied at once, whichever one was toggled.
    options.skipConfirmCommit = SkipConfirmCommit->isChecked();
    options.skipConfirmRollback = SkipConfirmRollback->isChecked();
    options.disableAbbreviations = DisableAbrevChk->isChecked();
    options.disableLogSession = LogSessionDisableChk->isChecked();
}

// To Col Name is tested first. With no button checked, the choice falls back to 0.
int SQLOptions::ColWidthChoice() const {
    if (AdjToCol->isChecked()) return 1;
    if (AdjBoth->isChecked()) return 2;
    return 0;
}

void SQLOptions::Unload() { SaveWindowQt(this, kSection, App().optionsFile); }

void SQLOptions::showAbbreviationHelp() {
    // The dialog is hidden first, so its modal exec() ends before the help text goes into a SQL
    // window. An error from that call is shown in a box instead of propagating.
    hide();
    try {
        AddToSqlWindow(kHelpFile, AbbreviationHelpText(), true, false);
    } catch (const RaisedError& e) {
        CurrentDialogs().message(QString(), e.info().description, MsgIcon::Critical);
    }
}

SQLOptions* SqlOptionsWindow() { return loadedWindow(); }

void ShowSqlOptionsWindow() {
    // Does nothing when no window has been built.
    if (SQLOptions* window = SqlOptionsWindow()) window->exec();
}
