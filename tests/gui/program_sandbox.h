#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lineshift::test {

// A private program folder for one test: the window keeps its settings and looks for its
// language files beside the program file it is given, so tests never share them. The folder
// always holds a "language" folder (empty unless the shipped files are asked for), which
// makes the program run portable there.
class ProgramSandbox {
public:
    explicit ProgramSandbox(bool withShippedLanguages = false) {
        QDir().mkpath(m_dir.filePath("language"));
        if (withShippedLanguages) {
            for (const char* name : {"English.ini", "Russian.ini"}) {
                QFile::copy(LanguageDir() + '/' + name,
                            m_dir.filePath(QStringLiteral("language/") + name));
            }
        }
    }

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path() + '/'; }
    QByteArray programFile() const { return m_dir.filePath("lineshift").toUtf8(); }
    QString settingsFile() const { return m_dir.filePath("lineshift.ini"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The shipped language files. A test that runs itself again as another user names a
    // copy that user can read in LINESHIFT_TEST_LANGUAGE_DIR, as the checkout may not be.
    static QString LanguageDir() {
        return qEnvironmentVariable("LINESHIFT_TEST_LANGUAGE_DIR",
                                    QStringLiteral(LINESHIFT_LANGUAGE_DIR));
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace lineshift::test
