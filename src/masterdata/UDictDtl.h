#pragma once
// Data dictionary (数字字典): the user chooses a class of tDic in the chooser and maintains the entries of that
// class in tDicDtl. The list follows the chooser's text on every change, typed or selected; a text that names
// no class gives the empty class code. Every saved entry is stamped with the class code shown.
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QComboBox;
class QTabWidget;

namespace pw {
class DataSet;
class DbGrid;
class RecordInspector;

class TFDictDtl : public QWidget {
    Q_OBJECT
public:
    explicit TFDictDtl(QWidget* parent = nullptr);
    ~TFDictDtl() override;

    // The newest open dictionary window (nullptr when none is open).
    static TFDictDtl* instance();

    pw::DataSet* adoqDicDtl() const { return m_adoqDicDtl; }
    QComboBox* cbDic() const { return m_cbDic; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    pw::RecordInspector* dxDBInspector1() const { return m_dxDBInspector1; }
    QString className() const { return m_className; }
    QString classCode() const { return m_classCode; }

private:
    struct DicClass {
        QString code;
        QString name;
    };

    void FormCreate();
    void cbDicChange(const QString& text);
    void loadClass(const QString& text);
    void dxDBInspector1Enter();  // the record panel entered: its data set on the tool bar
    bool adoqDicDtlBeforePost(pw::DataSet& ds);

    pw::DataSet* m_adoqDicDtl = nullptr;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_cbDic = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    pw::RecordInspector* m_dxDBInspector1 = nullptr;
    QVector<DicClass> m_classes;  // rows of tDic in table order
    QString m_className;
    QString m_classCode;

    static QPointer<TFDictDtl> s_instance;
};

}  // namespace pw
