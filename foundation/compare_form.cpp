#include "foundation/compare_form.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/tags.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QComboBox* NewCombo(QWidget* parent, const char* name, const QString& tag) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // The list is the remembered one: typing a name does not add to it until it is saved.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setProperty("tag", tag);
    return combo;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    if (buddy) label->setBuddy(buddy);
    return label;
}
}  // namespace

CompareFrm::CompareFrm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("CompareFrm"));
    setWindowTitle(QStringLiteral("Compare..."));
    setModal(true);

    LbInfoCompare = NewLabel(this, "LbInfoCompare", QString(), nullptr);
    LbInfoCompare->setMinimumWidth(320);
    LbInfoCompare->setWordWrap(true);
    NameDestTxt = new QLineEdit(this);
    NameDestTxt->setObjectName(QStringLiteral("NameDestTxt"));
    CompareToLb = NewLabel(this, "CompareToLb", QStringLiteral("compare to:"), NameDestTxt);
    ServerCbo = NewCombo(this, "ServerCbo", QStringLiteral("Name=Servers,Auto=Ini Save,Rsz=W"));
    ServerLb = NewLabel(this, "ServerLb", QStringLiteral("&Server:"), ServerCbo);
    const QString dot(kTagDot);
    User = NewCombo(this, "User", dot + QStringLiteral("Name=User") + dot + dot + QStringLiteral("Auto=Ini,Save") + dot + dot +
                                      QStringLiteral("Rsz=N") + dot);
    UserLb = NewLabel(this, "UserLb", QStringLiteral("Schema:"), User);

    CompareCmd = new QPushButton(QStringLiteral("&Compare"), this);
    CompareCmd->setObjectName(QStringLiteral("CompareCmd"));
    CompareCmd->setDefault(true);
    CancelCmd = new QPushButton(QStringLiteral("Cancel"), this);
    CancelCmd->setObjectName(QStringLiteral("CancelCmd"));
    connect(CompareCmd, &QPushButton::clicked, this, [this] { compareClicked(); });
    connect(CancelCmd, &QPushButton::clicked, this, &CompareFrm::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(LbInfoCompare, 0, 0, 1, 2);
    fields->addWidget(CompareToLb, 1, 0);
    fields->addWidget(NameDestTxt, 1, 1);
    fields->addWidget(ServerLb, 2, 0);
    fields->addWidget(ServerCbo, 2, 1);
    fields->addWidget(UserLb, 3, 0);
    fields->addWidget(User, 3, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(CompareCmd);
    buttons->addWidget(CancelCmd);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    RestoreControlQt(ServerCbo);
    RestoreControlQt(User);
}

void CompareFrm::ShowModal() { exec(); }

void CompareFrm::compareClicked() {
    // The names chosen go to the top of their lists for the next time.
    SaveControlQt(ServerCbo);
    SaveControlQt(User);
    accept();
}

void CompareFrm::reject() {
    Cancelled = true;
    QDialog::reject();
}

void CompareFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    NameDestTxt->setFocus();
}
