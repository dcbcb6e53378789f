#include <gst/gst.h>

#include "imaging/GStreamerSetup.h"

#include <QStringList>
#include <mutex>

namespace
{
Result<> initialiseOnce()
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString cause = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        return failure(QStringLiteral("视频组件 GStreamer 无法启动：") + cause);
    }
    // The elements every live picture is made of, and the package that brings them.
    const std::pair<const char*, const char*> needed[] = {
        {"appsink", "gstreamer1.0-plugins-base"},
        {"videoconvert", "gstreamer1.0-plugins-base"},
    };
    QStringList missing;
    for (const auto& [element, package] : needed) {
        if (GstElementFactory* factory = gst_element_factory_find(element))
            gst_object_unref(factory);
        else
            missing.append(QString::fromLatin1(element) + QStringLiteral("（") +
                           QString::fromLatin1(package) + QStringLiteral("）"));
    }
    if (!missing.isEmpty())
        return failure(QStringLiteral("缺少视频组件：") + missing.join(QStringLiteral("、")));
    return {};
}
} // namespace

Result<> initialiseGStreamer()
{
    static std::once_flag once;
    static Result<> result;
    std::call_once(once, [] { result = initialiseOnce(); });
    return result;
}
