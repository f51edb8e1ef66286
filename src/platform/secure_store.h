#pragma once

#include <QString>
#include <optional>

namespace orvia {

// A per-user map of text values kept encrypted on disk. Linux: a 0600 file sealed with libsodium's
// secretbox under a random key kept in a separate 0600 file. Windows: DPAPI.
// A store that cannot be read is logged once and treated as empty.
class SecureStore {
public:
    explicit SecureStore(const QString& directory);

    std::optional<QString> read(const QString& key) const;
    // Throws std::runtime_error with a Spanish text when the store cannot be written.
    void write(const QString& key, const QString& value);
    void remove(const QString& key);

    QString filePath() const { return m_dir + QStringLiteral("/secure_store.bin"); }
    QString keyPath() const { return m_dir + QStringLiteral("/secure_store.key"); }

private:
    QString m_dir;
};

} // namespace orvia
