#include "sqlwindow/generic_list_form.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/error.h"
#include "foundation/layout_qt.h"
#include "grid/result_grid_widget.h"
#include "tasks/mdi_helpers_qt.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {
const QString kSection = QStringLiteral("GenList");

}  // namespace

GenericListForm::GenericListForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GenericListForm"));
    setWindowTitle(QStringLiteral("List"));
    setModal(true);
    List = new ResultGrid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAllowEdit(false);
    List->setAllowAddNew(false);
    List->setRowHeadersVisible(true);
    connect(List, &ResultGrid::doubleClicked, this, [this](const GridHit&) { activate(); });
    connect(List, &ResultGrid::keyPressed, this, [this](QKeyEvent* event, bool* handled) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            activate();
            *handled = true;
        } else if (event->key() == Qt::Key_Escape) {
            reject();
            *handled = true;
        }
    });
    setFocusProxy(List);
    Control = NewHiddenLabel(this, "Control");
    TipoLb = NewHiddenLabel(this, "Tipo");
    resize(TwipsToPixels(5000), TwipsToPixels(3500));
    IgnoringFailure([this] { RestoreWindowQt(this, kSection, App().optionsFile); });
}

GenericListForm::~GenericListForm() {
    IgnoringFailure([this] { SaveWindowQt(this, kSection, App().optionsFile); });
}

void GenericListForm::setRst(RecordsetRef rows) {
    TolmaQ.bind(rows);
    List->setRecordset(std::move(rows));
}

void GenericListForm::setListKind(const QString& kind) { TipoLb->setText(kind); }

void GenericListForm::activate() {
    if (!TolmaQ.rst || TolmaQ.RecCount() == 0) return;
    const qint64 record = List->currentRecord();
    if (record < 0) return;
    chosen_ = record;
    hide();
    accept();
}

void GenericListForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GenericListForm::resizeEvent(QResizeEvent* event) {
    List->setGeometry(rect());
    QDialog::resizeEvent(event);
}

ObjectChooser ListChooser() {
    return [](const QString& caption, TolmaQuery& rows) -> int {
        GenericListForm form(QApplication::activeWindow());
        form.setWindowTitle(caption);
        form.setListKind(QStringLiteral("Item"));
        form.TolmaQ.Init(rows.CurrentQuery());
        form.setRst(rows.rst);
        form.exec();
        return form.answered() ? int(form.chosenIndex()) : -1;
    };
}
