/*
 * Starts GStreamer once per process and checks that the elements needed for live pictures are
 * present, then picks an MJPEG decoder by searching the registry. jpegDecoding returns the
 * initialisation failure when GStreamer could not start, and every call to initialiseGStreamer
 * returns the same cached result.
 */
#include <gst/gst.h>

#include "imaging/GStreamerSetup.h"

#include <QStringList>
#include <cstring>
#include <mutex>

namespace
{
Result<> initialiseOnce()
{
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        // The error may be left null, which gives an empty cause.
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
        // A factory that is found is released right away, since only its presence matters.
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

Result<QByteArray> jpegDecoding()
{
    if (const Result<> ready = initialiseGStreamer(); !ready)
        return failure(ready.error());
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    GstCaps* jpeg = gst_caps_new_empty_simple("image/jpeg");
    GList* jpegDecoders = gst_element_factory_list_filter(decoders, jpeg, GST_PAD_SINK, FALSE);
    // Sorting by rank puts the highest first, so the first hardware decoder found is the best
    // ranked one.
    jpegDecoders = g_list_sort(jpegDecoders, gst_plugin_feature_rank_compare_func);
    QByteArray chosen;
    for (GList* item = jpegDecoders; item && chosen.isEmpty(); item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        // A decoder counts as hardware when its class metadata contains "Hardware".
        if (klass && std::strstr(klass, "Hardware"))
            chosen = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    }
    gst_plugin_feature_list_free(jpegDecoders);
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(jpeg);
    if (!chosen.isEmpty())
        return chosen;
    if (GstElementFactory* factory = gst_element_factory_find("jpegdec")) {
        gst_object_unref(factory);
        return QByteArrayLiteral("jpegdec");
    }
    return failure(QStringLiteral("缺少视频组件：jpegdec（gstreamer1.0-plugins-good），MJPEG 画面无法解码"));
}

Result<> initialiseGStreamer()
{
    static std::once_flag once;
    static Result<> result;
    // call_once makes concurrent first calls wait for a single initialisation; a failure is cached
    // as well and is never retried.
    std::call_once(once, [] { result = initialiseOnce(); });
    return result;
}
