/*
 * Acquires pictures through SANE. The constructor initialises the library once per object, and
 * every call reports the same text if that failed. devices lists what SANE finds. acquire holds
 * the mutex for the whole acquisition: it opens the device, asks for colour, 8 bits and the whole
 * area, then reads frames until one is marked last. Frames are assembled into one RGB888 picture;
 * a three-pass device gives one channel per frame. OpenDevice cancels and closes the device on
 * every return path.
 */
#include "imaging/SaneCaptureSource.h"

#include <QMutexLocker>
#include <csignal>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace
{

// Status codes of newer backends that the header keeps back from older frontends.
constexpr int kWarmingUp = 12;
constexpr int kLocked = 13;

// Turns a status into the message shown to the user; codes not listed appear with their number.
// acquire also uses the EOF and NO_MEM texts for failures that are not SANE statuses.
QString statusText(SANE_Status status)
{
    switch (static_cast<int>(status)) {
    case SANE_STATUS_UNSUPPORTED:
        return QStringLiteral("图像源不支持这项操作");
    case SANE_STATUS_CANCELLED:
        return QStringLiteral("采集已取消");
    case SANE_STATUS_DEVICE_BUSY:
        return QStringLiteral("图像源正忙，请稍后再试");
    case SANE_STATUS_INVAL:
        return QStringLiteral("图像源不存在或不接受这些设置");
    case SANE_STATUS_EOF:
        return QStringLiteral("图像源没有送来图片");
    case SANE_STATUS_JAMMED:
        return QStringLiteral("进纸器卡纸");
    case SANE_STATUS_NO_DOCS:
        return QStringLiteral("进纸器中没有文稿");
    case SANE_STATUS_COVER_OPEN:
        return QStringLiteral("扫描仪的盖板没有合上");
    case SANE_STATUS_IO_ERROR:
        return QStringLiteral("与图像源通信时出错");
    case SANE_STATUS_NO_MEM:
        return QStringLiteral("内存不足");
    case SANE_STATUS_ACCESS_DENIED:
        return QStringLiteral("没有使用图像源的权限");
    case kWarmingUp:
        return QStringLiteral("图像源正在预热，请稍后再试");
    case kLocked:
        return QStringLiteral("扫描仪的机械部分已锁定");
    default:
        return QStringLiteral("图像源出错（代码 %1）").arg(static_cast<int>(status));
    }
}

QString fromSane(SANE_String_Const text)
{
    // A null SANE string becomes an empty QString.
    return text ? QString::fromUtf8(text) : QString();
}

// An open device, closed again however the acquisition ends.
class OpenDevice
{
public:
    explicit OpenDevice(SANE_Handle handle) : m_handle(handle) {}
    ~OpenDevice()
    {
        // Cancelling first ends any scan still running, including one abandoned halfway by a
        // failure or a cancel, before the handle is closed.
        sane_cancel(m_handle);
        sane_close(m_handle);
    }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;
    SANE_Handle handle() const { return m_handle; }

private:
    SANE_Handle m_handle;
};

// Sets the options a capture asks for, where the device has them and lets them be set;
// a device without one keeps its own value.
class OptionSetter
{
public:
    explicit OptionSetter(SANE_Handle handle) : m_handle(handle) {}

    // Prefers the exact standard colour value. Otherwise it takes the first entry containing
    // "color" in any case: from Lineart, Gray, Color24 it picks Color24.
    void chooseColourMode()
    {
        const SANE_Option_Descriptor* option = nullptr;
        const int index = find(SANE_NAME_SCAN_MODE, &option);
        if (index < 0 || option->type != SANE_TYPE_STRING ||
            option->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return;
        const char* chosen = nullptr;
        for (const SANE_String_Const* entry = option->constraint.string_list; *entry; ++entry) {
            if (std::strcmp(*entry, SANE_VALUE_SCAN_MODE_COLOR) == 0) {
                chosen = *entry;
                break;
            }
            // The exact comparison runs first on every entry, so an exact match later in the list
            // still replaces an earlier fuzzy one.
            if (!chosen && QString::fromUtf8(*entry).contains(QLatin1String("color"), Qt::CaseInsensitive))
                chosen = *entry;
        }
        if (!chosen)
            return;
        // The value buffer is at least the option's size, zero-filled, so the backend reads a
        // terminated string of the length it expects. If the chosen name does not fit, the buffer
        // grows to the name plus its terminator.
        QByteArray value(qMax<int>(option->size, int(std::strlen(chosen)) + 1), '\0');
        std::memcpy(value.data(), chosen, std::strlen(chosen));
        // The status is not checked: a device that refuses keeps its own mode.
        sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    }

    void chooseDepth(SANE_Int depth)
    {
        const SANE_Option_Descriptor* option = nullptr;
        const int index = find(SANE_NAME_BIT_DEPTH, &option);
        // Depths the device's word list or range does not allow are never sent.
        if (index < 0 || option->type != SANE_TYPE_INT || !allows(*option, depth))
            return;
        sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &depth, nullptr);
    }

    // The whole area the device can scan: top-left at its least, bottom-right at its most.
    void chooseWholeArea()
    {
        // Each corner looks up its option afresh, so it sees whatever the earlier settings left.
        setToRangeEnd(SANE_NAME_SCAN_TL_X, false);
        setToRangeEnd(SANE_NAME_SCAN_TL_Y, false);
        setToRangeEnd(SANE_NAME_SCAN_BR_X, true);
        setToRangeEnd(SANE_NAME_SCAN_BR_Y, true);
    }

private:
    int find(const char* name, const SANE_Option_Descriptor** found) const
    {
        // Index 0 is, by the SANE standard, the option count, so the search starts at 1 and ends
        // at the first null descriptor.
        for (SANE_Int index = 1;; ++index) {
            const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, index);
            if (!option)
                return -1;
            if (!option->name || std::strcmp(option->name, name) != 0)
                continue;
            // Only options that can be set now, and numbers only when they hold one value.
            const bool single =
                option->type == SANE_TYPE_STRING || option->size == static_cast<SANE_Int>(sizeof(SANE_Word));
            // The first option with the name decides: if it is inactive, read-only or an array, -1
            // is returned without looking further.
            if (!SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap) || !single)
                return -1;
            *found = option;
            return index;
        }
    }

    static bool allows(const SANE_Option_Descriptor& option, SANE_Word value)
    {
        switch (option.constraint_type) {
        case SANE_CONSTRAINT_WORD_LIST:
            // By the SANE standard, word_list[0] holds the number of entries that follow.
            for (SANE_Int i = 1; i <= option.constraint.word_list[0]; ++i)
                if (option.constraint.word_list[i] == value)
                    return true;
            return false;
        case SANE_CONSTRAINT_RANGE:
            // Only the range's ends are checked; the quantisation step is not.
            return value >= option.constraint.range->min && value <= option.constraint.range->max;
        default:
            // An option with no constraint, or any other kind, accepts every value.
            return true;
        }
    }

    void setToRangeEnd(const char* name, bool most)
    {
        const SANE_Option_Descriptor* option = nullptr;
        const int index = find(name, &option);
        if (index < 0 || option->constraint_type != SANE_CONSTRAINT_RANGE ||
            (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
            return;
        // For a fixed-point option the range ends are SANE_Words too, so either end is written as
        // it stands.
        SANE_Word value = most ? option->constraint.range->max : option->constraint.range->min;
        sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &value, nullptr);
    }

    SANE_Handle m_handle;
};

// One sample of a row as 0..255: 8-bit as it is, 16-bit (host byte order) by its high
// byte, 1-bit line art with a set bit for black.
int sampleAt(const uchar* row, int index, int depth)
{
    switch (depth) {
    case 8:
        // 8-bit samples take one byte each; 16-bit samples take two, read with memcpy because the
        // row may not be aligned.
        return row[index];
    case 16: {
        quint16 value;
        std::memcpy(&value, row + 2 * index, sizeof value);
        // 0xABCD gives 0xAB, that is 171.
        return value >> 8;
    }
    default:
        // Only 1-bit grey reaches this branch, as isUsable shows. Index 10 reads byte 1, bit 5
        // counted from the top; a set bit gives 0, so black.
        return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
    }
}

bool isSeparateChannel(SANE_Frame format)
{
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// Copies one frame's samples into the picture: all three channels from a colour or
// grey frame, one channel from a frame of a three-pass device.
void copyFrame(const SANE_Parameters& frame, const QByteArray& data, QImage& picture)
{
    // Rows are limited to the picture's height and to the whole rows received: 10,000 bytes at
    // 3,000 per line gives 3 rows, and the partial row is dropped.
    const int rows = qMin<qsizetype>(picture.height(), data.size() / frame.bytes_per_line);
    // A frame wider than the picture, which is sized from the first frame, is cut at the picture's
    // width.
    const int width = qMin(picture.width(), frame.pixels_per_line);
    // Red, green and blue go to bytes 0, 1 and 2, the byte order of Format_RGB888; this value is
    // used only for the separate-channel formats.
    const int channel = frame.format == SANE_FRAME_GREEN ? 1 : frame.format == SANE_FRAME_BLUE ? 2 : 0;
    for (int y = 0; y < rows; ++y) {
        const auto* in =
            reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * frame.bytes_per_line;
        uchar* out = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar* pixel = out + 3 * x;
            switch (frame.format) {
            case SANE_FRAME_RGB:
                pixel[0] = sampleAt(in, 3 * x, frame.depth);
                pixel[1] = sampleAt(in, 3 * x + 1, frame.depth);
                pixel[2] = sampleAt(in, 3 * x + 2, frame.depth);
                break;
            case SANE_FRAME_GRAY:
                pixel[0] = pixel[1] = pixel[2] = sampleAt(in, x, frame.depth);
                break;
            default:
                pixel[channel] = sampleAt(in, x, frame.depth);
                break;
            }
        }
    }
}

bool isUsable(const SANE_Parameters& frame)
{
    // Any other frame format cannot be copied by copyFrame.
    const bool knownFormat =
        frame.format == SANE_FRAME_RGB || frame.format == SANE_FRAME_GRAY || isSeparateChannel(frame.format);
    const bool knownDepth =
        frame.depth == 8 || frame.depth == 16 || (frame.depth == 1 && frame.format == SANE_FRAME_GRAY);
    // A negative line count means the length is unknown and is accepted; acquire then takes the
    // rows from the bytes read.
    return knownFormat && knownDepth && frame.pixels_per_line > 0 && frame.bytes_per_line > 0 &&
           frame.lines != 0;
}

} // namespace

SaneCaptureSource::SaneCaptureSource()
{
    // Backends that read through a pipe (the test device, saned over the network) write
    // into a pipe that sane_cancel has closed; the default action of SIGPIPE would end the
    // program with the doctor's unsaved report, the write failing with EPIPE is enough.
    std::signal(SIGPIPE, SIG_IGN);
    SANE_Int version = 0;
    // The version number is not used. A failed start is remembered, so each later call fails with
    // the same text.
    m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneCaptureSource::~SaneCaptureSource()
{
    // sane_exit runs only after a successful sane_init.
    if (m_initialised)
        sane_exit();
}

Result<QList<CaptureDevice>> SaneCaptureSource::devices()
{
    // The same mutex as acquire, so listing waits while a picture is being taken.
    QMutexLocker lock(&m_mutex);
    if (!m_initialised)
        return failure(QStringLiteral("无法启动图像源接口（SANE）"));
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        return failure(statusText(status));
    QList<CaptureDevice> found;
    // The list ends with a null entry; a null list gives an empty result.
    for (; list && *list; ++list)
        found.append({fromSane((*list)->name), fromSane((*list)->vendor), fromSane((*list)->model),
                      fromSane((*list)->type)});
    return found;
}

Result<QImage> SaneCaptureSource::acquire(const QString& device, const Progress& progress,
                                          const std::atomic_bool& cancelled)
{
    // The lock is held until acquire returns, so a second acquisition or listing waits for this
    // one.
    QMutexLocker lock(&m_mutex);
    if (!m_initialised)
        return failure(QStringLiteral("无法启动图像源接口（SANE）"));
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(device.toUtf8().constData(), &handle);
    if (opened != SANE_STATUS_GOOD)
        return failure(QStringLiteral("无法打开图像源“%1”：").arg(device) + statusText(opened));
    // From here, every return, successful or not, cancels and closes the device.
    OpenDevice open(handle);

    OptionSetter options(handle);
    options.chooseColourMode();
    options.chooseDepth(8);
    options.chooseWholeArea();

    const QString cancelledText = statusText(SANE_STATUS_CANCELLED);
    QImage picture;
    qint64 bytesDone = 0;
    // One 64 KiB buffer is reused for every read; the frame's bytes are gathered in data.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // One pass per frame: once for colour or grey, three times for a three-pass device, which adds
    // one channel each time to the same picture.
    for (;;) {
        if (cancelled)
            return failure(cancelledText);
        const SANE_Status started = sane_start(handle);
        if (started != SANE_STATUS_GOOD)
            return failure(statusText(started));
        SANE_Parameters frame;
        const SANE_Status described = sane_get_parameters(handle, &frame);
        if (described != SANE_STATUS_GOOD)
            return failure(statusText(described));
        if (!isUsable(frame))
            return failure(statusText(SANE_STATUS_EOF));

        const int frames = isSeparateChannel(frame.format) ? 3 : 1;
        // The total covers all frames while bytesDone runs across them. With 1,000 bytes per line,
        // 500 lines and 3 frames, the total is 1,500,000, so the first frame ends at 33%. An
        // unknown line count gives -1, shown as a bar with no percentage.
        const qint64 total = frame.lines > 0 ? qint64(frame.bytes_per_line) * frame.lines * frames : -1;
        const auto reportProgress = [&] {
            if (progress)
                progress(total > 0 ? int(qMin<qint64>(100, bytesDone * 100 / total)) : -1);
        };
        // Each frame is announced before its first read, so the bar shows that the source
        // has started even when it takes long to send the first bytes.
        reportProgress();
        QByteArray data;
        if (frame.lines > 0)
            data.reserve(qsizetype(frame.bytes_per_line) * frame.lines);
        for (;;) {
            if (cancelled)
                return failure(cancelledText);
            SANE_Int length = 0;
            const SANE_Status read = sane_read(handle, reinterpret_cast<SANE_Byte*>(buffer.data()),
                                               SANE_Int(buffer.size()), &length);
            // EOF ends this frame only; last_frame decides whether another one follows.
            if (read == SANE_STATUS_EOF)
                break;
            if (read != SANE_STATUS_GOOD)
                return failure(statusText(read));
            data.append(buffer.constData(), length);
            bytesDone += length;
            reportProgress();
        }

        // With an unknown line count, the rows come from the bytes received, and a partial last
        // row does not count.
        const qsizetype rows = frame.lines > 0 ? frame.lines : data.size() / frame.bytes_per_line;
        if (data.size() < frame.bytes_per_line || rows <= 0)
            return failure(statusText(SANE_STATUS_EOF));
        // The picture is sized from the first frame; later frames are fitted to it by copyFrame.
        if (picture.isNull()) {
            picture = QImage(frame.pixels_per_line, int(rows), QImage::Format_RGB888);
            if (picture.isNull())
                return failure(statusText(SANE_STATUS_NO_MEM));
            // Black fill means rows or channels that never arrive stay black rather than holding
            // uninitialised bytes.
            picture.fill(Qt::black);
        }
        copyFrame(frame, data, picture);
        // Until a frame is marked last, the loop starts the device again for the next one.
        if (frame.last_frame)
            return picture;
    }
}
