// The two shared stores. Loading this module makes their event subscriptions.
export { downloadStore, useDownloadStore } from './download.js'
export { programStore, usePrograms, useUpdatablePrograms } from './program.js'
