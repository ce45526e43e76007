/*
 * Builds the maintenance page in code and turns its buttons into calls of the rule functions,
 * showing what they return through the Prompter. The six deletion buttons share one path: a
 * confirmation, then the rule with the year and month from the boxes. A credential change runs on
 * a worker thread and comes back through a queued slot, while compaction runs in the click handler
 * itself, after a check and the closing of other screens. Two flags, one for each of these long
 * jobs, block a second start and keep the window from closing until the job has reported.
 */
#include "maintenance/UVindicate.h"

#include "maintenance/WorkingScreens.h"
#include "maintenance/rules/Compaction.h"
#include "maintenance/rules/MaintenanceSettings.h"
#include "settings/WorkingPeriod.h"
#include "shell/ScreenRegistry.h"
#include "shell/UMain.h"
#include "store/DataFile.h"
#include "store/YearMonth.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

using pw::Prompter;

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
    return b;
}

QLabel* makeLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Typing and pasting stop at eight characters, so a longer password cannot be entered in any of
// the three boxes made here.
QLineEdit* makePasswordBox(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(8);
    return e;
}

// The deletions ask with these texts; "初始化所有数据" has its own.
const QString DeleteQuestion = QStringLiteral("数据将要丢失！真的删除吗？");
const QString DeleteCaption = QStringLiteral("警告");
const QString InitQuestion = QStringLiteral("请所录入的数据将全部丢失，不可回复！！！");
const QString InitCaption = QStringLiteral("注意");

// The program's connections to the data file at path: the shared one and any other still open on it, whether
// through a link or not.
QStringList connectionsTo(const QString& path)
{
    // A canonical path has its links resolved, so two spellings of one file compare equal. It is
    // empty for a file that does not exist; the absolute path then stands in, so that two missing
    // files do not match each other as empty strings.
    auto real = [](const QString& p) {
        const QFileInfo info(p);
        return info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    };
    const QString target = real(path);
    QStringList names;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        // The false matters: by default this call would open a closed connection, and merely
        // looking for users of the file would add one.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && real(db.databaseName()) == target)
            names << name;
    }
    return names;
}

// The data file in use: the main window's; without a main window, the file or server the shared connection is on.
QString dataFileInUse()
{
    // A main window with an empty path counts as none and falls through to the shared connection.
    if (TFMainForm* main = TFMainForm::instance(); main && !main->dataFilePath().isEmpty())
        return main->dataFilePath();
    const QSqlDatabase db = pw::MainConnection();
    const QString opened = pw::DataFileOf(db);
    return opened.isEmpty() ? db.databaseName() : opened;
}

}  // namespace

TFVindicate::TFVindicate(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FVindicate"));
    setWindowTitle(QStringLiteral("系统维护"));
    buildControls();
}

// An override cursor belongs to the whole application and is stacked. The finished signal is tied
// to this object, so once it is gone credentialChangeDone will not run, and the wait cursor set by
// BitBtn3Click has to be taken off here.
TFVindicate::~TFVindicate()
{
    // Gone while a credential change runs (the program ending): the change finishes on its own, unseen.
    if (m_changingCredentials)
        QApplication::restoreOverrideCursor();
}

// Runs once, from the constructor. The page's event filter is installed before the month box
// exists, which is why eventFilter tests m_cbMonth for null. The object names are separate from
// the captions, so a caption can change without affecting lookups by name.
void TFVindicate::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_PageControl1 = new QTabWidget(this);
    m_PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_PageControl1);

    m_TabSheet1 = new QWidget;
    m_TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    m_PageControl1->addTab(m_TabSheet1, QStringLiteral("系统维护"));
    m_TabSheet1->installEventFilter(this);

    auto* page = new QGridLayout(m_TabSheet1);
    page->setContentsMargins(12, 12, 12, 12);
    page->setHorizontalSpacing(16);
    page->setVerticalSpacing(12);

    // --- 数据删除 ---
    auto* gbDelete = new QGroupBox(QStringLiteral("数据删除"), m_TabSheet1);
    gbDelete->setObjectName(QStringLiteral("GroupBox1"));
    auto* del = new QGridLayout(gbDelete);
    m_meYear = new QLineEdit(gbDelete);
    m_meYear->setObjectName(QStringLiteral("meYear"));
    // Four digits, with blanks shown as underscores. text() leaves the blanks out, so a
    // half-filled box showing 20__ reads as 20: the text can be shorter than four characters.
    m_meYear->setInputMask(QStringLiteral("9999;_"));
    m_meYear->setMaxLength(4);
    // The month whose data is deleted starts as the working month, the one the other screens show.
    const pw::WorkingPeriod period = pw::ReadWorkingPeriod();
    m_meYear->setText(period.year);
    m_meYear->setFixedWidth(60);
    m_cbMonth = new QComboBox(gbDelete);
    m_cbMonth->setObjectName(QStringLiteral("cbMonth"));
    // Editable, so the text can be something other than the listed 01 to 12; cbMonthExit tidies it
    // when the focus leaves.
    m_cbMonth->setEditable(true);
    for (int m = 1; m <= 12; ++m)
        m_cbMonth->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    m_cbMonth->setCurrentText(period.month);
    m_cbMonth->setFixedWidth(60);
    m_cbMonth->installEventFilter(this);
    // An editable combo box has an inner line edit with events of its own, so both objects are
    // watched for the focus leaving.
    if (m_cbMonth->lineEdit())
        m_cbMonth->lineEdit()->installEventFilter(this);
    auto* date = new QHBoxLayout;
    date->addWidget(makeLabel(QStringLiteral("日期："), m_meYear, gbDelete));
    date->addWidget(m_meYear);
    date->addWidget(new QLabel(QStringLiteral("-"), gbDelete));
    date->addWidget(m_cbMonth);
    date->addStretch(1);
    del->addLayout(date, 0, 0, 1, 3);
    struct ButtonDef {
        const char* name;
        const char* caption;
        void (TFVindicate::*handler)();
    };
    // The order here is the order on screen, three to a row; the numbers in the names do not
    // follow it.
    const ButtonDef buttons[] = {
        {"BitBtn6", "删除员工", &TFVindicate::BitBtn6Click},
        {"BitBtn7", "删除员工计件", &TFVindicate::BitBtn7Click},
        {"BitBtn1", "删除工资信息", &TFVindicate::BitBtn1Click},
        {"BitBtn8", "删除款号", &TFVindicate::BitBtn8Click},
        {"BitBtn9", "删除工序", &TFVindicate::BitBtn9Click},
        {"BitBtn5", "初始化所有数据", &TFVindicate::BitBtn5Click},
    };
    int i = 0;
    for (const ButtonDef& s : buttons) {
        QPushButton* b = makeButton(QString::fromLatin1(s.name), QString::fromUtf8(s.caption), gbDelete);
        connect(b, &QPushButton::clicked, this, s.handler);
        // Row 0 holds the date, so buttons start at row 1. The fifth, with i = 4, lands in row 1 +
        // 4 / 3 = 2, column 4 % 3 = 1.
        del->addWidget(b, 1 + i / 3, i % 3);
        ++i;
    }
    page->addWidget(gbDelete, 0, 0);

    // --- 数据库类型选择 ---
    auto* gbOffice = new QGroupBox(QStringLiteral("数据库类型选择"), m_TabSheet1);
    gbOffice->setObjectName(QStringLiteral("GroupBox2"));
    auto* office = new QVBoxLayout(gbOffice);
    m_rb1 = new QRadioButton(QStringLiteral("office 2000"), gbOffice);
    m_rb1->setObjectName(QStringLiteral("rb1"));
    m_rb2 = new QRadioButton(QStringLiteral("office 97"), gbOffice);
    m_rb2->setObjectName(QStringLiteral("rb2"));
    // A starting choice until the page is first shown; TabSheet1Show then sets the stored one. The
    // two buttons exclude each other because they share the group box as parent.
    m_rb2->setChecked(true);
    QPushButton* save = makeButton(QStringLiteral("BitBtn2"), QStringLiteral("存盘"), gbOffice);
    connect(save, &QPushButton::clicked, this, &TFVindicate::BitBtn2Click);
    office->addWidget(m_rb1);
    office->addWidget(m_rb2);
    office->addWidget(save, 0, Qt::AlignLeft);
    office->addStretch(1);
    page->addWidget(gbOffice, 0, 1);

    // --- 请输入密码 ---
    auto* gbPass = new QGroupBox(QStringLiteral("请输入密码"), m_TabSheet1);
    gbPass->setObjectName(QStringLiteral("GroupBox3"));
    auto* pass = new QGridLayout(gbPass);
    m_eUser = new QLineEdit(gbPass);
    m_eUser->setObjectName(QStringLiteral("eUser"));
    m_EOldPass = makePasswordBox(QStringLiteral("EOldPass"), gbPass);
    m_ENewPass = makePasswordBox(QStringLiteral("ENewPass"), gbPass);
    m_EAgainPass = makePasswordBox(QStringLiteral("EAgainPass"), gbPass);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"用户代号:", m_eUser}, {"旧密码：", m_EOldPass}, {"新密码：", m_ENewPass}, {"确认新密码：", m_EAgainPass}};
    int r = 0;
    for (const auto& [text, box] : rows) {
        box->setFixedWidth(160);
        pass->addWidget(makeLabel(QString::fromUtf8(text), box, gbPass), r, 0);
        pass->addWidget(box, r, 1);
        ++r;
    }
    // After the four rows r is 4, which puts the button directly below the last box; a row added
    // to the table moves it down by itself.
    m_BitBtn3 = makeButton(QStringLiteral("BitBtn3"), QStringLiteral("存盘"), gbPass);
    connect(m_BitBtn3, &QPushButton::clicked, this, &TFVindicate::BitBtn3Click);
    pass->addWidget(m_BitBtn3, r, 1, Qt::AlignLeft);
    page->addWidget(gbPass, 1, 0);

    // --- 压缩数据库 (no group) ---
    m_BitBtn4 = makeButton(QStringLiteral("BitBtn4"), QStringLiteral("压缩数据库"), m_TabSheet1);
    connect(m_BitBtn4, &QPushButton::clicked, this, &TFVindicate::BitBtn4Click);
    page->addWidget(m_BitBtn4, 1, 1, Qt::AlignLeft | Qt::AlignBottom);

    // Row 2 and column 2 are empty and take all the spare space, which keeps the groups together
    // at the top left when the window grows.
    page->setRowStretch(2, 1);
    page->setColumnStretch(2, 1);
}

QString TFVindicate::deletionYearMonth() const
{
    return pw::DeletionYearMonth(m_meYear->text(), m_cbMonth->currentText());
}

// --- deletions -------------------------------------------------------------------------------------------

void TFVindicate::runDeletion(pw::DeletionScope scope)
{
    // The one path of all six deletion buttons. Wiping everything has its own question with Yes
    // and No, the others use Ok and Cancel; in both the refusing button is the default, so a stray
    // Enter deletes nothing. Any answer but the agreeing one returns before the database is
    // touched.
    const bool everything = scope == pw::DeletionScope::AllWorkingData;
    Prompter& prompter = Prompter::instance();
    if (everything) {
        if (prompter.ask(InitQuestion, InitCaption, {Prompter::Button::Yes, Prompter::Button::No},
                         Prompter::Icon::Warning, Prompter::Button::No)
            != Prompter::Button::Yes)
            return;
    } else if (prompter.ask(DeleteQuestion, DeleteCaption, {Prompter::Button::Ok, Prompter::Button::Cancel},
                            Prompter::Icon::Warning, Prompter::Button::Cancel)
               != Prompter::Button::Ok) {
        return;
    }
    // The boxes are read after the question is answered, and the month is passed for every scope,
    // including those whose names speak of no month.
    const pw::MaintenanceOutcome outcome = pw::RunDeletion(pw::MainConnection(), scope, deletionYearMonth());
    // A failure is shown as critical, a success with a text as a plain message, and a success
    // without one passes silently.
    if (!outcome.ok)
        prompter.message(outcome.message, {}, Prompter::Icon::Critical);
    else if (!outcome.message.isEmpty())
        prompter.message(outcome.message);
}

void TFVindicate::BitBtn1Click()
{
    runDeletion(pw::DeletionScope::PayOfMonth);
}
void TFVindicate::BitBtn6Click()
{
    runDeletion(pw::DeletionScope::EmployeesOfMonth);
}
void TFVindicate::BitBtn7Click()
{
    runDeletion(pw::DeletionScope::PieceWorkOfMonth);
}
void TFVindicate::BitBtn8Click()
{
    runDeletion(pw::DeletionScope::AllStyles);
}
void TFVindicate::BitBtn9Click()
{
    runDeletion(pw::DeletionScope::ProcessLibrary);
}
void TFVindicate::BitBtn5Click()
{
    runDeletion(pw::DeletionScope::AllWorkingData);
}

// Called from eventFilter when the focus leaves the month box. The text is set only if padding
// changed it, which spares the box needless change signals.
void TFVindicate::cbMonthExit()
{
    const QString padded = pw::PadMonthText(m_cbMonth->currentText());
    if (padded != m_cbMonth->currentText())
        m_cbMonth->setCurrentText(padded);
}

// --- settings --------------------------------------------------------------------------------------------

void TFVindicate::TabSheet1Show()
{
    // Reads the stored choice afresh, so one picked but not saved is lost when the page is shown
    // again. Both buttons are set because a checked exclusive button ignores being unchecked: it
    // is cleared by checking the other.
    const bool office2000 = pw::ReadOfficeType() == pw::OfficeVersion::Office2000;
    m_rb1->setChecked(office2000);
    m_rb2->setChecked(!office2000);
}

void TFVindicate::BitBtn2Click()
{
    const auto version = m_rb1->isChecked() ? pw::OfficeVersion::Office2000 : pw::OfficeVersion::Office97;
    if (!pw::StoreOfficeType(version))
        Prompter::instance().message(QStringLiteral("无法保存数据库类型!"), {}, Prompter::Icon::Critical);
}

void TFVindicate::BitBtn3Click()
{
    // The check and the store hash the password on purpose slowly (a second or two): they run beside the
    // window, which shows a busy cursor, stays drawn, and takes no second click until the answer is shown
    // (a second run would check the old password against the new one and say "密码错误!").
    if (m_changingCredentials)
        return;
    // On a server the login is the server's: this PC's password would guard nothing there.
    if (pw::IsServerUrl(pw::DataFileOf(pw::MainConnection()))) {
        Prompter::instance().message(
            QStringLiteral("数据在数据库服务器上：登录就是服务器上每个人自己的用户和密码，本机不另设密码。"
                           "改密码请找服务器的管理员（或用 psql 执行 ALTER ROLE 用户名 PASSWORD '新密码'），"
                           "只改自己一个人的。"),
            {}, Prompter::Icon::Information);
        return;
    }
    // Flag, button and cursor are set together here and undone together in credentialChangeDone; a
    // return added between the two would leave the screen locked.
    m_changingCredentials = true;
    m_BitBtn3->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shared by the worker, which fills it, and the slot, which reads it after the thread has
    // finished. Neither depends on this widget, so the worker can still write its result if the
    // screen is gone.
    auto outcome = std::make_shared<pw::CredentialChangeOutcome>();
    // The box texts are copied here, in the window's thread, because widgets must not be touched
    // from the worker.
    QThread* worker = QThread::create([outcome, user = m_eUser->text(), oldPassword = m_EOldPass->text(),
                                       newPassword = m_ENewPass->text(), again = m_EAgainPass->text()] {
        *outcome = pw::ChangeLoginCredentials(user, oldPassword, newPassword, again);
    });
    // Naming this as the context makes the lambda run in the window's thread, where message boxes
    // are allowed, and drops the connection if the screen is destroyed first.
    connect(worker, &QThread::finished, this, [this, outcome] { credentialChangeDone(*outcome); });
    // Tied to the thread object alone, so it is freed whether or not the screen still exists.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// The cursor, flag and button are restored before any message, so the prompt does not appear under
// a wait cursor. A change that was not stored and carries no text ends without a message.
void TFVindicate::credentialChangeDone(const pw::CredentialChangeOutcome& outcome)
{
    QApplication::restoreOverrideCursor();
    m_changingCredentials = false;
    m_BitBtn3->setEnabled(true);
    if (outcome.stored)
        Prompter::instance().message(QStringLiteral("用户代号和密码已保存!"));
    else if (!outcome.message.isEmpty())
        Prompter::instance().message(outcome.message, {}, Prompter::Icon::Warning);
}

// --- compaction ------------------------------------------------------------------------------------------

void TFVindicate::BitBtn4Click()
{
    // The work runs inside this handler while prompts and progress may let events through, so a
    // second click could arrive halfway. The flag stops that and also makes closeEvent refuse,
    // since members are still used after the work.
    if (m_compacting)
        return;
    m_compacting = true;
    m_BitBtn4->setEnabled(false);

    // What makes the compaction impossible is found before anything is closed: the other screens keep their typing.
    const QString path = dataFileInUse();
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the check waits for a save of another program
    const pw::CompactionOutcome check = pw::CheckCompaction(path);
    QApplication::restoreOverrideCursor();
    // Three ways on: the check failed, some screen refused to close, or the work can start. For a
    // server the check reports that no connections need closing, so the screens stay open and the
    // list of refusals is empty.
    if (!check.ok) {
        Prompter::instance().message(check.message, {}, Prompter::Icon::Critical);
    } else if (const QStringList refused = check.closesConnections ? pw::CloseOtherWorkingScreens(this) : QStringList();
               !refused.isEmpty()) {
        // Whatever reads through the shared connection must be gone before it is closed: the other screens go.
        Prompter::instance().message(QStringLiteral("请先关闭其他窗口（%1），再压缩数据库。数据库未作改动。")
                                         .arg(refused.join(QStringLiteral("、"))),
                                     {}, Prompter::Icon::Warning);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto progress = Prompter::instance().progress(QStringLiteral("压缩数据库"));
        // The connections are listed only now, after the other screens have gone, so the list
        // holds what is still open. The empty hook lets every step proceed.
        const pw::CompactionOutcome outcome = pw::CompactDataFile(path, connectionsTo(path), {}, progress.get());
        QApplication::restoreOverrideCursor();
        // A cancelled run is not ok either, but the user asked for it, so its text is shown
        // without the critical icon.
        if (progress->cancelled())
            Prompter::instance().message(outcome.message);
        else
            Prompter::instance().message(outcome.message, {},
                                         outcome.ok ? Prompter::Icon::Information : Prompter::Icon::Critical);
    }
    m_BitBtn4->setEnabled(true);
    m_compacting = false;
}

// --- closing ---------------------------------------------------------------------------------------------

void TFVindicate::closeEvent(QCloseEvent* event)
{
    // Closing is refused while either long job runs, as its end still restores controls of this
    // window; otherwise ChildWindowsClosable decides.
    if (m_compacting || m_changingCredentials || !pw::ChildWindowsClosable()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Only watches: the result of the base class is returned, so the page and the month box still
// handle their events themselves, after the reaction here.
bool TFVindicate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_TabSheet1 && event->type() == QEvent::Show)
        TabSheet1Show();
    else if (m_cbMonth && (watched == m_cbMonth || watched == m_cbMonth->lineEdit())
             && event->type() == QEvent::FocusOut)
        cbMonthExit();
    return QWidget::eventFilter(watched, event);
}

}  // namespace pw
