#include "masterdata/LookupPicker.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"

namespace pw {

QString EscapeLikeText(const QString& text)
{
    // No text column of the data file holds more than 255 characters: a longer text matches nothing, and so
    // does its first thousand characters, which keep the pattern within the engine's limit (50,000 bytes).
    const QString bounded = text.left(1000);
    QString out;
    out.reserve(bounded.size() + 4);
    for (const QChar c : bounded) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString CodePrefixCondition()
{
    return QStringLiteral("(wb like ? escape '\\' or py like ? escape '\\' or pyj like ? escape '\\'"
                          " or wbj like ? escape '\\')");
}

QVariantList CodePrefixParams(const QString& text)
{
    const QString begins = EscapeLikeText(text) + QLatin1Char('%');
    return {begins, begins, begins, begins};
}

QString ProcedureSearchCondition(const QString& text, QVariantList* params)
{
    QString condition = QStringLiteral("(") + CodePrefixCondition() + QStringLiteral(" or ProName like ? escape '\\'");
    *params = CodePrefixParams(text) + QVariantList{QLatin1Char('%') + EscapeLikeText(text) + QLatin1Char('%')};
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber) {
        condition += QStringLiteral(" or ProID=?");
        *params << number;
    }
    return condition + QLatin1Char(')');
}

QRect LookupPicker::editorRect(const QWidget* editor)
{
    return editor ? QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()) : QRect();
}

LookupPicker::LookupPicker(QWidget* parent, const Options& options, const QVector<DbGridColumn>& columns)
    : QWidget(parent, options.titleBar ? Qt::Window : Qt::Window | Qt::FramelessWindowHint), options_(options)
{
    list_ = new DataSet(QSqlDatabase::database(MainConnectionName, false), this);
    list_->setObjectName(QStringLiteral("adoqList"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    if (!options.searchLabel.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 3, 4, 1);
        codeLabel_ = new QLabel(options.searchLabel, this);
        codeLabel_->setObjectName(QStringLiteral("Label1"));
        Code = new QLineEdit(this);
        Code->setObjectName(QStringLiteral("Code"));
        codeLabel_->setBuddy(Code);
        row->addWidget(codeLabel_);
        row->addWidget(Code, 1);
        left->addLayout(row);
        connect(Code, &QLineEdit::textChanged, this, [this] { CodeChange(); });
    }

    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setAutoEdit(false);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGridEh1->setDataSet(list_);
    DBGridEh1->setColumns(columns);  // the grid keeps each column at least as wide as its title
    left->addWidget(DBGridEh1, 1);
    outer->addLayout(left, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(25);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(1, 2, 1, 2);
    panel->setSpacing(2);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpeedButton1->setToolTip(QStringLiteral("确定"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(23, 22);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    SpeedButton2->setToolTip(QStringLiteral("取消"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setFixedSize(23, 22);
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    panel->addWidget(SpeedButton1);
    panel->addWidget(SpeedButton2);
    panel->addStretch(1);
    outer->addWidget(Panel1);

    connect(SpeedButton1, &QToolButton::clicked, this, &LookupPicker::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &LookupPicker::SpeedButton2Click);
    // Every picker takes a row the same ways: Enter (in the list or the search box), a double click.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &LookupPicker::SpeedButton1Click);
    DBGridEh1->installEventFilter(this);
    if (Code)
        Code->installEventFilter(this);
    if (options.widthFollowsColumns) {
        connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
            if (isVisible())
                resize(ruleWidth(), height());
        });
    }

    // The first use opens with the width of the rule, so that it is placed with the width it will have.
    setMinimumSize(60, 40);
    resize(ruleWidth(), 240);
}

LookupPicker::~LookupPicker() = default;

int LookupPicker::ruleWidth() const
{
    int sum = 0;
    const auto& cols = DBGridEh1->columns();
    for (int i = 0; i < options_.widthColumns && i < cols.size(); ++i)
        sum += DBGridEh1->isColumnHidden(i)    ? 0
               : DBGridEh1->columnWidth(i) > 0 ? DBGridEh1->columnWidth(i)
                                               : cols[i].width;
    // The grid's width less its client width: frame, indicator column and room for the vertical scroll bar
    // (counted always, so that the width does not depend on the number of rows).
    int chrome = 2 * DBGridEh1->frameWidth();
    if (!DBGridEh1->verticalHeader()->isHidden())
        chrome += DBGridEh1->verticalHeader()->width();
    chrome += DBGridEh1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGridEh1);
    return sum + chrome + Panel1->width() + options_.widthMargin;
}

void LookupPicker::PlaceUnder(const QWidget* editor)
{
    if (!editor)
        return;
    PlaceUnder(QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()));
}

void LookupPicker::PlaceUnder(const QRect& editor)
{
    QScreen* screen = QGuiApplication::screenAt(editor.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int L = area.x();
    const int T = area.y();
    const int R = area.x() + area.width();
    const int B = area.y() + area.height();
    // Title bar and borders count in the window's size as the user sees it.
    const QSize extra = frameGeometry().size() - size();
    int w = width() + extra.width();
    int H = height() + extra.height();
    const int px = editor.x();
    const int py = editor.y();
    const int h = editor.height();

    int left = px;
    int top = py + h + 1;
    if (R - L < w)
        w = R - L;
    if (left + w > R)
        left = R - w;
    if (left < L)
        left = L;
    if (top + H > B && py - T > B - py - h)
        top = py - H;
    if (top < T) {
        H -= T - top;
        top = T;
        H += options_.heightAfterTopClip;
    }
    if (top + H > B)
        H = B - top;
    resize(w - extra.width(), H - extra.height());
    move(left, top);
}

bool LookupPicker::openList(const QString& sql, const QVariantList& params, const QString& keyField, int key)
{
    // The picker outlives connections: when the shared connection was closed and made anew (compaction, say),
    // the list moves to the new one.
    const QSqlDatabase current = QSqlDatabase::database(MainConnectionName, false);
    if (!list_->database().isOpen() && current.isOpen()) {
        DataSet* old = list_;
        list_ = new DataSet(current, this);
        list_->setObjectName(old->objectName());
        DBGridEh1->setDataSet(list_);
        delete old;
    }
    list_->close();
    list_->setQuery(sql, params);
    if (!list_->open()) {
        Prompter::instance().message(list_->lastError(), {}, Prompter::Icon::Critical);
        return false;
    }
    if (key > 0 && !keyField.isEmpty() && !list_->locate(keyField, key))
        list_->first();
    return true;
}

bool LookupPicker::runPick(const QRect& editor)
{
    if (picking_)
        return false;
    PlaceUnder(editor);
    accepted_ = false;
    picking_ = true;
    QPointer<LookupPicker> self(this);
    show();
    activateWindow();
    if (isVisible()) {
        QEventLoop loop;
        connect(this, &LookupPicker::hidden, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!self)
        return false;
    picking_ = false;
    return accepted_;
}

void LookupPicker::SpeedButton1Click()
{
    accepted_ = true;
    hidePicker();
}

void LookupPicker::SpeedButton2Click()
{
    hidePicker();
}

void LookupPicker::hidePicker()
{
    QScopedValueRollback<bool> guard(hiding_, true);
    hide();
}

bool LookupPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != DBGridEh1 && watched != Code))
        return QWidget::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            SpeedButton1Click();
            return true;
        }
        break;
    case Qt::Key_Escape:
        SpeedButton2Click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Typing and choosing without leaving the search box: the arrows move in the list.
        if (watched == Code && mods == Qt::NoModifier) {
            QKeyEvent copy(QEvent::KeyPress, ke->key(), Qt::NoModifier);
            QApplication::sendEvent(DBGridEh1, &copy);
            return true;
        }
        break;
    default:
        // A code typed while the list has the focus filters it as well.
        if (watched == DBGridEh1 && Code && !ke->text().isEmpty() && ke->text().at(0).isPrint()
            && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            Code->setFocus(Qt::OtherFocusReason);
            QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text());
            QApplication::sendEvent(Code, &copy);
            return true;
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LookupPicker::clearSearch()
{
    if (!Code)
        return;
    // The list is opened by the caller: clearing must not open it first.
    const QSignalBlocker block(Code);
    Code->clear();
}

void LookupPicker::FormShow()
{
    resize(ruleWidth(), height());
    if (Code) {
        Code->setFocus();
        Code->selectAll();
    } else {
        DBGridEh1->setFocus();
    }
    focusTarget_ = focusWidget();
}

void LookupPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void LookupPicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit hidden();
}

void LookupPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another window became active (a click into the calling screen, say): the use ends as cancelled.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !hiding_)
        hidePicker();
    // The window system may settle the focus after the window was shown: put it where this use wants it.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow() && focusTarget_) {
        focusTarget_->setFocus(Qt::ActiveWindowFocusReason);
        focusTarget_ = nullptr;
    }
}

}  // namespace pw
