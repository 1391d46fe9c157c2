// A file that appears under its name only once written whole: the report files' writer.
#pragma once

#include <QSaveFile>
#include <QString>

namespace pastimo {

class SafeFile
{
public:
    // Opens a temporary file beside the name. Throws ReportError.
    explicit SafeFile(const QString &path);
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    QIODevice &device() { return file_; }
    // Puts the written file under its name, replacing what the name held. Throws ReportError;
    // the temporary file goes either way, and a file the name held stays as it was on failure.
    void commit();

private:
    QString path_;
    QSaveFile file_;
};

} // namespace pastimo
