// The two shared stores. Loading this module makes their event subscriptions.
export { activeDownloads, DOWNLOAD_STATUS, downloadStore, INSTALL_STATUS, useDownloadStore } from './download.js'
export { programStore, usePrograms, useUpdatablePrograms } from './program.js'
