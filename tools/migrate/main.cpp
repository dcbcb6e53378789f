// echo-migrate: brings a workstation's exam file onto the department's shared database
// server, in one transaction.
//   echo-migrate [--append] SOURCE.mdb postgresql://user@host:port/database
#include "shared/Clock.h"
#include "store/ExamMigration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <unistd.h>

namespace
{

// Help text, written to standard output for --help or -h (exit 0) and to standard error when the
// command line is wrong (exit 2).
const char* const Usage =
    "用法：echo-migrate [--append] 检查记录文件 postgresql://用户名@服务器:端口/数据库名\n"
    "\n"
    "把检查记录数据库文件（如 echodata.mdb）中的全部检查记录按原有顺序复制到数据库服务器上，\n"
    "全部记录在一个事务中写入：任何一条记录不能写入时，服务器上的数据保持不变。\n"
    "服务器上的数据库还没有检查记录表 echosysset 时先建立它。\n"
    "记录中的图片文件（图1至图4）在本机上能读到的，随记录一起存入服务器；读不到的逐一列出，不复制。\n"
    "\n"
    "  --append   服务器上的表中已有记录时，把复制的记录追加在它们之后\n"
    "             （不加此项时，已有记录的表不复制）\n"
    "\n"
    "密码不写在地址中：请写在 ~/.pgpass 中（权限 0600），或由环境变量 PGPASSWORD 给出。\n"
    "退出码：0 复制完成；1 没有复制（原因写在标准错误输出上）；2 命令用法不对。\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, leaving only options and the two locations.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    ExamMigration::Request request;
    // removeAll strips every --append wherever it stands, so the flag may come before, between or
    // after the locations, and repeating it changes nothing.
    request.append = args.removeAll(QStringLiteral("--append")) > 0;
    // Once the flag is removed, exactly two arguments must remain; a first one starting with '-'
    // is an unknown option, not a source file.
    if (args.size() != 2 || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs(Usage, stderr);
        return 2;
    }
    request.source = args.at(0);
    request.target = args.at(1);
    // The clock is read once here and the time is handed to the migration inside the request.
    request.storedAt = SystemClock().now();
    // A terminal sees the count grow; a log gets only the result.
    if (::isatty(STDERR_FILENO))
        request.progress = [](qint64 copied, qint64 total) {
            // The carriage return rewrites the same terminal line on each call, so the count
            // updates in place.
            std::fprintf(stderr, "\r已复制 %lld / %lld 条记录", static_cast<long long>(copied),
                         static_cast<long long>(total));
        };

    QElapsedTimer timer;
    timer.start();
    const Result<ExamMigration::Outcome> outcome = ExamMigration::copyExamFile(request);
    // A newline is written only when a progress line was drawn, so later messages start on a fresh
    // line.
    if (request.progress)
        std::fputs("\n", stderr);
    if (!outcome) {
        std::fprintf(stderr, "echo-migrate：%s\n", qPrintable(outcome.error()));
        return 1;
    }
    const double seconds = double(timer.elapsed()) / 1000.0;
    // The table-created notice is put in front only when the migration made the table; otherwise
    // an empty string is inserted.
    std::printf("%s已复制 %lld 条检查记录和 %d 张图片（%.1f 秒）。\n",
                outcome->tableCreated ? "已在服务器上建立检查记录表 echosysset。" : "",
                static_cast<long long>(outcome->rowsCopied), outcome->picturesCopied, seconds);
    // Unreadable pictures are listed one per line after the summary, yet the run still counts as a
    // success and exits 0.
    if (!outcome->picturesMissing.isEmpty())
        std::printf("以下 %lld 张图片在本机上读不到，没有复制：\n%s\n",
                    static_cast<long long>(outcome->picturesMissing.size()),
                    qPrintable(outcome->picturesMissing.join(u'\n')));
    return 0;
}
