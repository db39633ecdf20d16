/*
 * Binds the persistence adapters to Qt widgets and actions. QtControlAdapter maps each persistence
 * call onto a QAction, combo box, list widget, text edit, button or file dialog. QtWindowAdapter
 * maps state and geometry onto a form, or onto the QMdiSubWindow that holds it, and finds the
 * form's tagged controls by a depth-first walk in child order. Tags live in a dynamic "tag"
 * property on each object. A window adapter makes one control adapter per control on first use and
 * keeps it while the window adapter lives; the entry points build a window adapter just for one
 * call to the persistence functions.
 */
#include "foundation/font_qt.h"
#include "foundation/control_persistence_qt.h"

#include "foundation/layout_qt.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace {

// Name of the dynamic property holding a tag; a widget without it is not collected as a control.
const char* const kTagProperty = "tag";

// Valid once the property is set, even to an empty string.
bool HasTag(const QObject* object) { return object->property(kTagProperty).isValid(); }

// A form shown in an MDI area has a QMdiSubWindow as its parent; null for other forms and for a
// null form.
QMdiSubWindow* SubWindowOf(const QWidget* form) {
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

// Widgets whose insides are Qt's own, never controls of the form.
bool IsLeafControl(const QObject* object) {
    // The walk does not go below these, so the widgets Qt builds inside them, such as an editable
    // combo box's line edit, never become controls.
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QListWidget*>(object) ||
           qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
           qobject_cast<const QTextEdit*>(object) || qobject_cast<const QAbstractButton*>(object) ||
           qobject_cast<const QFileDialog*>(object);
}

// Actions are kept when tagged or named; widgets only when tagged, and their children are searched
// unless they are leaf controls. Menus are searched but not kept, so their actions are found.
void CollectControls(QObject* container, QList<QObject*>& controls) {
    for (QObject* child : container->children()) {
        if (auto* action = qobject_cast<QAction*>(child)) {
            if (HasTag(action) || !action->objectName().isEmpty()) controls.append(action);
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        // Other forms (MDI children, dialogs) persist themselves; menus only hold entries.
        const bool menu = qobject_cast<QMenu*>(widget) != nullptr;
        // Separate windows other than menus, and MDI subwindows, are skipped together with
        // everything inside them.
        if (qobject_cast<QMdiSubWindow*>(widget) || (widget->isWindow() && !menu)) continue;
        if (HasTag(widget) && !menu) controls.append(widget);
        if (!IsLeafControl(widget)) CollectControls(widget, controls);
    }
}

// Joins numbers with ", " for the NormSize text.
QString ListJoin(std::initializer_list<int> numbers) {
    QStringList parts;
    for (const int n : numbers) parts.append(QString::number(n));
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// ---- controls ----

QtControlAdapter::QtControlAdapter(QObject* control, QtWindowAdapter& window) : control_(control), window_(window) {}

// Checks run in this order; push buttons and other QAbstractButtons that are not check boxes or
// radio buttons fall to Other.
PersistKind QtControlAdapter::kind() const {
    const QObject* c = control_;
    if (qobject_cast<const QAction*>(c)) return PersistKind::MenuEntry;
    if (qobject_cast<const QComboBox*>(c) || qobject_cast<const QListWidget*>(c)) return PersistKind::List;
    if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QPlainTextEdit*>(c)) return PersistKind::TextBox;
    if (qobject_cast<const QTextEdit*>(c)) return PersistKind::RichTextBox;
    if (qobject_cast<const QCheckBox*>(c) || qobject_cast<const QRadioButton*>(c)) return PersistKind::CheckOption;
    if (qobject_cast<const QFileDialog*>(c)) return PersistKind::FileDialog;
    return PersistKind::Other;
}

WindowAdapter& QtControlAdapter::window() const { return window_; }

// A null control gives an empty tag, and setTag does nothing for it.
QString QtControlAdapter::tag() const { return control_ ? control_->property(kTagProperty).toString() : QString(); }

void QtControlAdapter::setTag(const QString& tag) {
    if (control_) control_->setProperty(kTagProperty, tag);
}

// Text keeps any "&" mnemonic, which ControlName strips; other objects have no caption.
QString QtControlAdapter::caption() const {
    if (const auto* action = qobject_cast<const QAction*>(control_)) return action->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control_)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control_)) return label->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(control_)) return box->title();
    return {};
}

// Tried in order: line edit, plain-text box, rich-text box as plain text, check or option as
// "-1"/"0", list as its current text, then any "text" or "value" property. Example: "a\nb" in a
// plain-text box is stored with CR LF between the lines.
QString QtControlAdapter::defaultValue() const {
    const QObject* c = control_;
    if (!c) return {};
    if (const auto* edit = qobject_cast<const QLineEdit*>(c)) return edit->text();
    // Multi-line boxes store their lines as the program's files have them, in CR LF.
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(c)) return edit->toPlainText().replace(QLatin1Char('\n'), kCrLf);
    if (const auto* edit = qobject_cast<const QTextEdit*>(c)) return edit->toPlainText();
    // Other buttons fall through to the property lookup, which finds their "text" property.
    if (const auto* button = qobject_cast<const QAbstractButton*>(c); button && kind() == PersistKind::CheckOption)
        return button->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
    if (kind() == PersistKind::List) return listText();
    for (const char* property : {"text", "value"}) {
        const QVariant value = c->property(property);
        if (value.isValid()) return value.toString();
    }
    return {};
}

// Follows the order of defaultValue. A check box or option button accepts anything ParseTickValue
// reads and returns false, left as it is, for other text. A list takes the value as its current
// text.
bool QtControlAdapter::setDefaultValue(const QString& value) {
    QObject* c = control_;
    if (!c) return false;
    if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        edit->setText(value);
        return true;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(c)) {
        edit->setPlainText(value);
        return true;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(c)) {
        edit->setPlainText(value);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(c); button && kind() == PersistKind::CheckOption) {
        bool ticked = false;
        if (!ParseTickValue(value, ticked)) return false;
        button->setChecked(ticked);
        return true;
    }
    if (kind() == PersistKind::List) {
        setListText(value);
        return true;
    }
    for (const char* property : {"text", "value"}) {
        // Returns what setProperty returns for the first property the object has.
        if (c->property(property).isValid()) return c->setProperty(property, value);
    }
    return false;
}

bool QtControlAdapter::ticked() const {
    const auto* action = qobject_cast<const QAction*>(control_);
    return action && action->isChecked();
}

// Made checkable first, since setChecked has no effect on an action that is not checkable.
void QtControlAdapter::toggle() {
    auto* action = qobject_cast<QAction*>(control_);
    if (!action) return;
    action->setCheckable(true);
    action->setChecked(!action->isChecked());
}

QStringList QtControlAdapter::listEntries() const {
    QStringList entries;
    if (const auto* combo = qobject_cast<const QComboBox*>(control_)) {
        for (int i = 0; i < combo->count(); ++i) entries.append(combo->itemText(i));
    } else if (const auto* list = qobject_cast<const QListWidget*>(control_)) {
        for (int i = 0; i < list->count(); ++i) entries.append(list->item(i)->text());
    }
    return entries;
}

// An index equal to the count appends, which RestoreList relies on.
void QtControlAdapter::insertEntry(int index, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(control_)) combo->insertItem(index, text);
    else if (auto* list = qobject_cast<QListWidget*>(control_)) list->insertItem(index, text);
}

void QtControlAdapter::removeEntry(int index) {
    if (auto* combo = qobject_cast<QComboBox*>(control_)) combo->removeItem(index);
    else if (auto* list = qobject_cast<QListWidget*>(control_)) delete list->takeItem(index);
}

QString QtControlAdapter::listText() const {
    if (const auto* combo = qobject_cast<const QComboBox*>(control_)) return combo->currentText();
    if (const auto* list = qobject_cast<const QListWidget*>(control_))
        return list->currentItem() ? list->currentItem()->text() : QString();
    return {};
}

// Editable combos take any text. A fixed combo selects the exact, case-sensitive match, and no
// match sets index -1, clearing the selection. A list widget keeps its current item when nothing
// matches.
void QtControlAdapter::setListText(const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(control_)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    } else if (auto* list = qobject_cast<QListWidget*>(control_)) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty()) list->setCurrentItem(found.first());
    }
}

int QtControlAdapter::selectedIndex() const {
    if (const auto* combo = qobject_cast<const QComboBox*>(control_)) return combo->currentIndex();
    if (const auto* list = qobject_cast<const QListWidget*>(control_)) return list->currentRow();
    return -1;
}

// -1 is allowed and clears the selection; any other index out of range returns false. For a list
// the row is also selected explicitly.
bool QtControlAdapter::setSelectedIndex(int index) {
    if (auto* combo = qobject_cast<QComboBox*>(control_)) {
        if (index < -1 || index >= combo->count()) return false;
        combo->setCurrentIndex(index);
        return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(control_)) {
        if (index < -1 || index >= list->count()) return false;
        list->setCurrentRow(index);
        if (index >= 0) list->item(index)->setSelected(true);
        return true;
    }
    return false;
}

QString QtControlAdapter::dialogFileName() const {
    const auto* dialog = qobject_cast<const QFileDialog*>(control_);
    // First selected file, or empty when none is selected.
    return dialog ? dialog->selectedFiles().value(0) : QString();
}

void QtControlAdapter::setDialogInitialFolder(const QString& folder) {
    if (auto* dialog = qobject_cast<QFileDialog*>(control_)) dialog->setDirectory(folder);
}

FontAttributes QtControlAdapter::font() const {
    if (const auto* action = qobject_cast<const QAction*>(control_)) return FontAttributesOf(action->font());
    if (const auto* widget = qobject_cast<const QWidget*>(control_)) return FontAttributesOf(widget->font());
    return FontAttributesOf(QFont());
}

bool QtControlAdapter::setFont(const FontAttributes& wanted) {
    // A family the system does not know is refused, as a font that cannot be set.
    FontAttributes font = wanted;
    font.name.clear();
    // Matching ignores case and takes the system's spelling; when several families match, the last
    // one wins.
    for (const QString& known : QFontDatabase::families())
        if (known.compare(wanted.name, Qt::CaseInsensitive) == 0) font.name = known;
    if (font.name.isEmpty()) return false;
    if (auto* action = qobject_cast<QAction*>(control_)) action->setFont(FontWithAttributes(action->font(), font));
    else if (auto* widget = qobject_cast<QWidget*>(control_)) widget->setFont(FontWithAttributes(widget->font(), font));
    else return false;
    return true;
}

int QtControlAdapter::height() const {
    const auto* widget = qobject_cast<const QWidget*>(control_);
    // Returned in twips, so ApplyFontDescription compares heights in twips.
    return widget ? PixelsToTwips(widget->height()) : 0;
}

void QtControlAdapter::setHeight(int height) {
    if (auto* widget = qobject_cast<QWidget*>(control_)) widget->resize(widget->width(), TwipsToPixels(height));
}

// ---- windows ----

QtWindowAdapter::QtWindowAdapter(QWidget* form) : form_(form) {}

QtWindowAdapter::~QtWindowAdapter() = default;

// The QMdiSubWindow for an MDI child, else the form. State and geometry use the frame, while name,
// tag and inner size use the form.
QWidget* QtWindowAdapter::frame() const {
    if (QMdiSubWindow* sub = SubWindowOf(form_)) return sub;
    return form_;
}

QString QtWindowAdapter::name() const { return form_ ? form_->objectName() : QString(); }

QString QtWindowAdapter::tag() const { return form_ ? form_->property(kTagProperty).toString() : QString(); }

void QtWindowAdapter::setTag(const QString& tag) {
    if (form_) form_->setProperty(kTagProperty, tag);
}

WindowShowState QtWindowAdapter::state() const {
    const QWidget* f = frame();
    if (!f) return WindowShowState::Normal;
    if (f->isMinimized()) return WindowShowState::Minimized;
    if (f->isMaximized()) return WindowShowState::Maximized;
    return WindowShowState::Normal;
}

void QtWindowAdapter::setState(WindowShowState state) {
    QWidget* f = frame();
    if (!f) return;
    // Clears minimized, maximized and full-screen, then sets only the one asked for, keeping the
    // other state bits.
    Qt::WindowStates states = f->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == WindowShowState::Minimized) states |= Qt::WindowMinimized;
    if (state == WindowShowState::Maximized) states |= Qt::WindowMaximized;
    f->setWindowState(states);
}

bool QtWindowAdapter::isChildOfMain() const { return SubWindowOf(form_) != nullptr; }

// A fixed-size hint, or equal minimum and maximum sizes, count as a fixed border, so
// RestorePlacement only moves such a window.
bool QtWindowAdapter::sizableBorder() const {
    const QWidget* f = frame();
    if (!f) return false;
    if (f->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)) return false;
    return f->minimumSize() != f->maximumSize();
}

// Client geometry throughout: a window not shown yet has no frame to measure, and the
// normal geometry Qt keeps for maximized windows is a client one.
Placement QtWindowAdapter::placement() const {
    const QWidget* f = frame();
    if (!f) return {};
    // For an MDI child the origin is relative to its area, since QWidget::geometry is relative to
    // the parent.
    const QRect r = f->geometry();
    return {PixelsToTwips(r.x()), PixelsToTwips(r.y()), PixelsToTwips(r.width()), PixelsToTwips(r.height())};
}

void QtWindowAdapter::move(int left, int top) {
    // Keeps the frame's current size.
    if (QWidget* f = frame()) f->setGeometry(QRect(QPoint(TwipsToPixels(left), TwipsToPixels(top)), f->size()));
}

void QtWindowAdapter::moveResize(const Placement& p) {
    if (QWidget* f = frame())
        f->setGeometry(TwipsToPixels(p.left), TwipsToPixels(p.top), TwipsToPixels(p.width), TwipsToPixels(p.height));
}

// The form's own size, not the frame's, so an MDI subwindow's border is not counted.
int QtWindowAdapter::innerWidth() const { return form_ ? PixelsToTwips(form_->width()) : 0; }

int QtWindowAdapter::innerHeight() const { return form_ ? PixelsToTwips(form_->height()) : 0; }

QString QtWindowAdapter::normSize() const {
    const QWidget* f = frame();
    // A top-level window knows its normal geometry; MDI children rely on the tag.
    if (!f || !f->isWindow() || state() == WindowShowState::Normal) return WindowAdapter::normSize();
    const QRect normal = f->normalGeometry();
    if (!normal.isValid()) return WindowAdapter::normSize();
    // Example: a maximized top-level window whose normal geometry is 100, 50, 800, 600 pixels
    // gives those four numbers in twips.
    return ListJoin({PixelsToTwips(normal.x()), PixelsToTwips(normal.y()), PixelsToTwips(normal.width()),
                     PixelsToTwips(normal.height())});
}

std::vector<ControlAdapter*> QtWindowAdapter::controls() {
    std::vector<ControlAdapter*> result;
    if (!form_) return result;
    // Pointers stay valid while this window adapter lives, since adapterFor keeps each adapter in
    // adapters_.
    for (QObject* control : PersistControlsOf(form_)) result.push_back(&adapterFor(control));
    return result;
}

std::vector<QPoint> QtWindowAdapter::otherWindowOrigins() const {
    std::vector<QPoint> origins;
    const QWidget* self = frame();
    auto add = [&origins](const QWidget* w) {
        const QPoint p = w->geometry().topLeft();
        origins.emplace_back(PixelsToTwips(p.x()), PixelsToTwips(p.y()));
    };
    // An MDI child is compared only with the other subwindows in its area; a top-level window only
    // with other tagged top-level widgets, menus left out.
    if (QMdiSubWindow* sub = SubWindowOf(form_)) {
        if (QMdiArea* area = sub->mdiArea())
            for (const QMdiSubWindow* other : area->subWindowList())
                if (other != sub) add(other);
        return origins;
    }
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != self && HasTag(w) && !qobject_cast<const QMenu*>(w)) add(w);
    return origins;
}

QObject* QtWindowAdapter::object() const { return form_; }

QtControlAdapter& QtWindowAdapter::adapterFor(QObject* control) {
    // Linear search by object, so later calls for the same control reuse its adapter rather than
    // making a new one.
    for (const auto& adapter : adapters_)
        if (adapter->object() == control) return *adapter;
    adapters_.push_back(std::make_unique<QtControlAdapter>(control, *this));
    return *adapters_.back();
}

// ---- entry points ----

QWidget* PersistFormOf(QObject* control) {
    // Starts at the parent, so the control itself is never returned. Menus, which are popup
    // windows, and parents that are not widgets are stepped over, so an action in a menu reaches
    // the form above it. For an MDI child the form is returned, not its subwindow.
    for (QObject* o = control ? control->parent() : nullptr; o; o = o->parent()) {
        auto* widget = qobject_cast<QWidget*>(o);
        if (!widget || qobject_cast<QMenu*>(widget)) continue;
        if (widget->isWindow() || SubWindowOf(widget)) return widget;
    }
    return nullptr;
}

QList<QObject*> PersistControlsOf(QWidget* form) {
    QList<QObject*> controls;
    if (form) CollectControls(form, controls);
    return controls;
}

void RestoreWindowQt(QWidget* form, const QString& section, const QString& file) {
    // A null form is ignored; the window adapter and its control adapters last only for this call.
    if (!form) return;
    QtWindowAdapter window(form);
    RestoreWindow(window, section, file);
}

void SaveWindowQt(QWidget* form, const QString& section, const QString& file) {
    if (!form) return;
    QtWindowAdapter window(form);
    SaveWindow(window, section, file);
}

namespace {

template <typename Action>
void WithControl(QObject* control, Action action) {
    // The adapter is built for the control's own form, so window() and WindowIniFile refer to that
    // form; an object with no form is ignored.
    QWidget* form = control ? PersistFormOf(control) : nullptr;
    if (!form) return;
    QtWindowAdapter window(form);
    action(window.adapterFor(control));
}

}  // namespace

void SaveControlQt(QWidget* control) { WithControl(control, [](ControlAdapter& c) { SaveControl(c); }); }
void SaveControlQt(QAction* entry) { WithControl(entry, [](ControlAdapter& c) { SaveControl(c); }); }
void RestoreControlQt(QWidget* control) { WithControl(control, [](ControlAdapter& c) { RestoreControl(c); }); }
void RestoreControlQt(QAction* entry) { WithControl(entry, [](ControlAdapter& c) { RestoreControl(c); }); }
// Uses the context already in hand, so SetPersistContext must be called first.
void PersistControlQt(QObject* control) { WithControl(control, [](ControlAdapter& c) { PersistControl(c); }); }
