/*
 * Turns a failure text into a Chinese cause followed by the original as a detail, by scanning a
 * table of English fragments in order and taking the first that the trimmed text contains. An
 * error number is first turned into the C library's English description and then goes the same
 * way.
 */
#include "shared/FailureCause.h"

#include <QLatin1StringView>
#include <cstring>

namespace
{

// One table entry: a fragment searched for in the failure text, and the Chinese cause that
// replaces it in front.
struct KnownCause {
    QLatin1StringView english; // a part of the original text, compared without case
    const char16_t* chinese;
};

// The first match wins: "Read-only file system" is told before a generic failure to write.
constexpr KnownCause KnownCauses[] = {
    {QLatin1StringView("No space left on device"), u"磁盘已满"},
    {QLatin1StringView("database or disk is full"), u"磁盘已满"},
    {QLatin1StringView("disk full"), u"磁盘已满"},
    {QLatin1StringView("Disk quota exceeded"), u"磁盘已满"},
    {QLatin1StringView("Read-only file system"), u"磁盘是只读的"},
    {QLatin1StringView("readonly database"), u"数据库是只读的"},
    {QLatin1StringView("read-only"), u"只读，不能写入"},
    {QLatin1StringView("Permission denied"), u"权限被拒绝"},
    {QLatin1StringView("Operation not permitted"), u"权限被拒绝"},
    {QLatin1StringView("Access denied"), u"权限被拒绝"},
    {QLatin1StringView("Connection refused"), u"连接被拒绝"},
    {QLatin1StringView("timed out"), u"超时，对方没有响应"},
    {QLatin1StringView("timeout"), u"超时，对方没有响应"},
    {QLatin1StringView("Name or service not known"), u"找不到主机"},
    {QLatin1StringView("could not translate host name"), u"找不到主机"},
    {QLatin1StringView("Unknown host"), u"找不到主机"},
    {QLatin1StringView("Host not found"), u"找不到主机"},
    {QLatin1StringView("Network is unreachable"), u"网络不通"},
    {QLatin1StringView("No route to host"), u"网络不通"},
    {QLatin1StringView("Connection reset"), u"连接被对方中断"},
    {QLatin1StringView("Broken pipe"), u"连接被对方中断"},
    {QLatin1StringView("closed the connection"), u"连接被对方中断"},
    {QLatin1StringView("No such file or directory"), u"文件或文件夹不存在"},
    {QLatin1StringView("Input/output error"), u"磁盘读写出错"},
};

} // namespace

QString readableCause(const QString& original)
{
    const QString text = original.trimmed();
    for (const KnownCause& known : KnownCauses) {
        // Example: "  Connection refused\n" trims to "Connection refused", matches the connection
        // entry, and comes back as that entry's Chinese cause with the trimmed English inside the
        // full-width parentheses.
        if (text.contains(known.english, Qt::CaseInsensitive))
            return QStringLiteral("%1（详细信息：%2）").arg(QString::fromUtf16(known.chinese), text);
    }
    // No entry matched: the trimmed text as it is, so a cause already in Chinese or an unknown
    // English one passes through unchanged.
    return text;
}

QString readableCause(int systemError)
{
    // The C library's English text whatever the locale: the text the table knows.
    const char* english = strerrordesc_np(systemError);
    // strerrordesc_np (a glibc extension) gives null for a number it does not know; the number
    // itself is then passed on as digits, which no entry matches.
    return readableCause(english ? QString::fromUtf8(english) : QString::number(systemError));
}
