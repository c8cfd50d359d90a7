#include "support/HeifFixtures.h"

#include <libheif/heif.h>

#include <cstring>

std::vector<uint8_t> EncodeHeif(const HeifShape& shape, const HeifSamples& sample, std::string* pError)
{
    std::string ignored;
    std::string& error = pError ? *pError : ignored;
    auto failed = [&](const heif_error& e) {
        if (e.code == heif_error_Ok)
            return false;
        error = e.message ? e.message : "failed";
        return true;
    };
    std::vector<uint8_t> bytes;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
    const int channels = shape.alpha ? 4 : 3;
    do {
        if (failed(heif_context_get_encoder_for_format(
                context, shape.av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)))
            break;
        if (failed(shape.lossless ? heif_encoder_set_lossless(encoder, 1)
                                  : heif_encoder_set_lossy_quality(encoder, shape.quality)))
            break;
        if (shape.lossless || shape.chroma)
            heif_encoder_set_parameter_string(encoder, "chroma", shape.chroma ? shape.chroma : "444");
        if (shape.gray) {
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_monochrome, heif_chroma_monochrome,
                                         &image)) ||
                failed(heif_image_add_plane(image, heif_channel_Y, shape.width, shape.height, 8)) ||
                (shape.alpha && failed(heif_image_add_plane(image, heif_channel_Alpha, shape.width, shape.height, 8))))
                break;
            for (const heif_channel channel : {heif_channel_Y, heif_channel_Alpha}) {
                if (channel == heif_channel_Alpha && !shape.alpha)
                    continue;
                int stride = 0;
                uint8_t* plane = heif_image_get_plane(image, channel, &stride);
                for (int y = 0; y < shape.height; ++y)
                    for (int x = 0; x < shape.width; ++x)
                        plane[y * stride + x] = static_cast<uint8_t>(sample(x, y, channel == heif_channel_Y ? 0 : 3));
            }
        } else if (shape.bits > 8) {
            const heif_chroma deep =
                shape.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_RGB, deep, &image)) ||
                failed(heif_image_add_plane(image, heif_channel_interleaved, shape.width, shape.height, shape.bits)))
                break;
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    for (int c = 0; c < channels; ++c) {
                        const unsigned value = sample(x, y, c) << (shape.bits - 8);
                        plane[y * stride + 2 * (x * channels + c)] = static_cast<uint8_t>(value);
                        plane[y * stride + 2 * (x * channels + c) + 1] = static_cast<uint8_t>(value >> 8);
                    }
        } else {
            if (failed(heif_image_create(shape.width, shape.height, heif_colorspace_RGB,
                                         shape.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                         &image)) ||
                failed(heif_image_add_plane(image, heif_channel_interleaved, shape.width, shape.height, 8)))
                break;
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    for (int c = 0; c < channels; ++c)
                        plane[y * stride + x * channels + c] = static_cast<uint8_t>(sample(x, y, c));
        }
        if (shape.premultiplied)
            heif_image_set_premultiplied_alpha(image, 1);
        options->image_orientation = static_cast<heif_orientation>(shape.orientation);
        if (shape.matrix >= 0) {
            nclx = heif_nclx_color_profile_alloc();
            nclx->matrix_coefficients = static_cast<heif_matrix_coefficients>(shape.matrix);
            nclx->full_range_flag = shape.fullRange ? 1 : 0;
            options->output_nclx_profile = nclx;
            options->macOS_compatibility_workaround_no_nclx_profile = 0;
            if (failed(heif_image_set_nclx_color_profile(image, nclx)))
                break;
        }
        if (failed(heif_context_encode_image(context, image, encoder, options, &handle)))
            break;
        if (!shape.exif.empty()) {
            if (failed(heif_context_add_exif_metadata(context, handle, shape.exif.data(),
                                                      static_cast<int>(shape.exif.size()))))
                break;
        }
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* out) {
            auto* b = static_cast<std::vector<uint8_t>*>(out);
            b->insert(b->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        if (failed(heif_context_write(context, &writer, &bytes)))
            bytes.clear();
    } while (false);
    if (handle)
        heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// x265 keeps a few of its blocks until the process ends, each encoder's
// alike, and libheif 1.15 loses the block of an empty AV1 picture it hands
// dav1d (fuzz/regressions/heif): the libraries', not leaks of the tests or
// the readers. A test program with its own list says so in it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libdav1d.so\n";
}
