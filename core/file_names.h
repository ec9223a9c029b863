// Names of the working files in the program folder and of the results in the output folder.
#pragma once

#include <string_view>

namespace pellomir::core::names {

inline constexpr std::string_view kConfig = "openssl.cnf";
// The job's own configuration: the site's names for the server request, and the CA's name constraints.
inline constexpr std::string_view kHostConfig = "openssl-host.cnf";
inline constexpr std::string_view kCaKey = "ca.key";
inline constexpr std::string_view kCaCertificate = "ca.crt";
inline constexpr std::string_view kServerKey = "server.key";
inline constexpr std::string_view kServerRequest = "server.csr";
inline constexpr std::string_view kServerCertificate = "server.crt";
inline constexpr std::string_view kServerCer = "server.cer";
inline constexpr std::string_view kClientKey = "client.key";
inline constexpr std::string_view kClientCertificate = "client.crt";
inline constexpr std::string_view kClientCer = "client.cer";
inline constexpr std::string_view kServerPrivateKeyPem = "privkey.pem";
// The server certificate, its key and the CA certificate in one PKCS#12 file, as Windows imports them.
inline constexpr std::string_view kServerPfx = "server.pfx";
// The client certificate with its key, the CA's, in one PKCS#12 file, as browsers and Windows import it.
inline constexpr std::string_view kClientPfx = "client.pfx";
inline constexpr std::string_view kCaDatabaseIndex = "ca.db.index";
inline constexpr std::string_view kCaDatabaseSerial = "ca.db.serial";
inline constexpr std::string_view kCaDatabaseIndexBackup = "ca.db.index.old";
inline constexpr std::string_view kCaDatabaseSerialBackup = "ca.db.serial.old";
inline constexpr std::string_view kCaDatabaseAttributes = "ca.db.index.attr";
inline constexpr std::string_view kCaDatabaseAttributesBackup = "ca.db.index.attr.old";
// Certificate copies that the signing leaves in the program folder.
inline constexpr std::string_view kCertificateCopies = "*.pem";
// Folders named by the local time of the run, "yyyyMMdd-HHmmss" after the prefix: the working files an
// earlier job left in the program folder, and the results a new export replaced in the output folder.
inline constexpr std::string_view kKeptFolderPrefix = "kept-";
inline constexpr std::string_view kPreviousFolderPrefix = "previous-";

}  // namespace pellomir::core::names
