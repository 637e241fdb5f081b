#include "ModelCatalogue.h"

namespace velmora {

QString CatalogueModel::languages() const
{
    return englishOnly ? QStringLiteral("English only") : QStringLiteral("99 languages");
}

namespace ModelCatalogue {

namespace {

// The revision the default model is pinned to; these files are the same there as in
// whisper.cpp's table of checksums.
constexpr const char* revisionUrl = "https://huggingface.co/ggerganov/whisper.cpp/resolve/"
                                    "5359861c739e955e79d9a303bcbc70fb988958b1/";

CatalogueModel tableModel(const char* name, bool englishOnly, const char* sha1, qint64 mebibytes, double encoderSeconds)
{
    const QString file = QStringLiteral("ggml-%1.bin").arg(QLatin1String(name));
    return {QString::fromLatin1(name), englishOnly,
            PinnedWhisperModel{file, QUrl(QLatin1String(revisionUrl) + file), {}, 0, QString::fromLatin1(sha1),
                               mebibytes * 1024 * 1024},
            encoderSeconds};
}

} // namespace

const QList<CatalogueModel>& models()
{
    // Checksums and sizes from whisper.cpp 1.9.1's models/README.md.
    static const QList<CatalogueModel> all{
        tableModel("base", false, "465707469ff3a37a2b9b8d8f89f2f99de7299dac", 142, 1.5),
        tableModel("base.en", true, "137c40403d78fd54d454da0f9bd998f78703390c", 142, 1.5),
        tableModel("small", false, "55356645c2b361a969dfd0ef2c5a50d530afd8d5", 466, 5.3),
        tableModel("small.en", true, "db8a495a91d927739e50b3fc1cc4c6b8f6c2d022", 466, 5.3),
        tableModel("large-v3-turbo", false, "4af2b29d7ec73d781377bfd1758ca957a807e941", 1536, 30.5),
        {QStringLiteral("large-v3-turbo-q5_0"), false, PinnedWhisperModel::largeV3TurboQ5(), 40},
    };
    return all;
}

std::optional<CatalogueModel> withFileName(const QString& fileName)
{
    for (const CatalogueModel& model : models())
        if (model.pinned.fileName == fileName)
            return model;
    return std::nullopt;
}

} // namespace ModelCatalogue

} // namespace velmora
