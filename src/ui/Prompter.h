#pragma once
// Every message, confirmation, input box and file dialog of the program goes through one Prompter.
// The GUI implementation shows real dialogs; tests install a ScriptedPrompter that records the texts
// and gives the next answers. This header includes no widget header, so rules may use it.
#include "store/Progress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QFont;

namespace pw {

class Prompter {
public:
    enum class Icon { Information, Warning, Critical, Question };
    enum class Button { Ok, Cancel, Yes, No };

    virtual ~Prompter() = default;

    // A message with an OK button. caption empty: the application title.
    virtual void message(const QString& text, const QString& caption = {}, Icon icon = Icon::Information) = 0;
    // A question with the given buttons (e.g. {Yes, No} or {Ok, Cancel}); returns the one chosen.
    virtual Button ask(const QString& text, const QString& caption, const QList<Button>& buttons,
                       Icon icon = Icon::Question, Button defaultButton = Button::No) = 0;
    // A one-line input box; false when cancelled. value holds the starting text and receives the answer.
    virtual bool input(const QString& caption, const QString& prompt, QString& value) = 0;
    // A one-line input box whose text is not shown (a password); false when cancelled. The base asks
    // through input() (a scripted prompter answers both alike).
    virtual bool password(const QString& caption, const QString& prompt, QString& value);
    // File dialogs; empty when cancelled. filters as Qt writes them ("Excel (*.xls);;All (*)").
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filters,
                                 QString* selectedFilter = nullptr) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filters) = 0;
    // A font dialog starting on font; true when the user confirmed (font then holds the choice; confirmed
    // without a change, font is left exactly as given). The base answers "cancelled" and leaves font alone.
    virtual bool chooseFont(QFont& font, const QString& caption = {});
    // The progress of a long job, captioned caption: the GUI's is a modal dialog shown once the job has taken half
    // a second, with a cancel button in cancellable stages; it lasts until end() or until it is destroyed. The base
    // shows nothing and never cancels.
    virtual std::unique_ptr<Progress> progress(const QString& caption);

    // The program-wide prompter: the installed one; without one, a GUI prompter when a QApplication
    // exists, else a silent one that logs the texts and answers as if cancelled.
    static Prompter& instance();
    static void install(Prompter* prompter);  // not owned; nullptr: back to the default
    static Prompter* installed();             // nullptr when none is installed
};

// Installs a prompter for the lifetime of this object, then puts back whatever was installed before.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter* prompter) : previous_(Prompter::installed()) { Prompter::install(prompter); }
    ~ScopedPrompter() { Prompter::install(previous_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* previous_;
};

// Chinese text of a button ("确定", "取消", "是", "否").
QString buttonText(Prompter::Button button);

}  // namespace pw
