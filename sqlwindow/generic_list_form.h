#pragma once
// GenericListForm, the chooser: a small modal list of candidates. Enter or a double-click on a
// row answers with that row and hides the window; Esc closes it without an answer.
#include "dictionary/object_search.h"
#include <QDialog>

class QLabel;
class ResultGrid;

class GenericListForm : public QDialog {
    Q_OBJECT
public:
    explicit GenericListForm(QWidget* parent = nullptr);
    ~GenericListForm() override;

    // The rows shown: bound to the query wrapper and the grid.
    void setRst(RecordsetRef rows);
    void setListKind(const QString& kind);

    // The record picked (0-based); -1 while there is no answer.
    qint64 chosenIndex() const { return chosen_; }
    bool answered() const { return chosen_ >= 0; }
    // Picks the grid's current row, as Enter does.
    void activate();

    TolmaQuery TolmaQ;
    ResultGrid* List = nullptr;
    QLabel* Control = nullptr;
    QLabel* TipoLb = nullptr;  // object name "Tipo"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qint64 chosen_ = -1;
};

// The chooser of FindObjectNamed: the rows in a modal GenericListForm of kind "Item".
ObjectChooser ListChooser();
