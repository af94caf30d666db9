# The Debian package: `cpack -G DEB` in a Release build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does all of it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora SMS developers")
set(CPACK_PACKAGE_CONTACT "Velmora SMS developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop SMS gateway for GSM modems")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora SMS keeps a queue of outgoing text messages in an embedded SQLite\n"
    "database and sends them through one or two GSM modems on serial ports.\n"
    "Messages arrive over a TCP text protocol, a serial line, files dropped in\n"
    "a folder, e-mail (POP3/IMAP) and the operator's dialogs. It runs with a\n"
    "window or as a systemd service without one.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")
# The libraries the programs link, found by dpkg-shlibdeps; the Qt plugins
# are loaded at run time, so they are named here: the SQLite driver holds the
# database, the platform plugins show the window (and run it offscreen), and
# the SVG plugins (in libqt6svg6 on Debian 12) draw the program's icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-qpa-plugins")
# systemd-sysusers makes the service's user; the PostgreSQL driver is needed
# only where workstations share one PostgreSQL database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
