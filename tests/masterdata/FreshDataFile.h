#pragma once
// One test case's data: a fresh copy of the initial database in a temporary folder, opened under a connection
// name (the program's main connection by default), and a scripted prompter that records the messages.
// Made in init(), dropped in cleanup(): the prompter is uninstalled and the connection closed before the folder
// goes.
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "store/DataFile.h"
#include "ui/ScriptedPrompter.h"

namespace pwtest {

class FreshDataFile {
public:
    explicit FreshDataFile(const QString& connection = pw::MainConnectionName) : connection_(connection)
    {
        opened_ = pw::OpenDataFile(freshDataFile(dir_), connection_, &error_);
        scope_ = std::make_unique<pw::ScopedPrompter>(&prompter_);
    }
    ~FreshDataFile()
    {
        scope_.reset();
        pw::CloseDataFile(connection_);
    }
    FreshDataFile(const FreshDataFile&) = delete;
    FreshDataFile& operator=(const FreshDataFile&) = delete;

    bool isOpen() const { return opened_; }
    QString error() const { return error_; }
    QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }
    pw::ScriptedPrompter* prompter() { return &prompter_; }

private:
    QString connection_;
    QTemporaryDir dir_;
    QString error_;
    bool opened_ = false;
    pw::ScriptedPrompter prompter_;
    std::unique_ptr<pw::ScopedPrompter> scope_;
};

}  // namespace pwtest
