#pragma once

#include "PinnedWhisperModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// A model the settings offer to download beside the default one.
struct CatalogueModel {
    QString name; // "small", "base.en": the file's name without "ggml-" and ".bin"
    bool englishOnly = false;
    PinnedWhisperModel pinned;
    // Seconds of work for one 30 s window of speech, measured on one computer with two threads:
    // what the models cost against one another, wherever they run.
    double encoderSeconds = 0;

    QString languages() const;
    bool operator==(const CatalogueModel&) const = default;
};

namespace ModelCatalogue {

// Smallest first; the default model is the last.
const QList<CatalogueModel>& models();
std::optional<CatalogueModel> withFileName(const QString& fileName);

} // namespace ModelCatalogue

} // namespace velmora
