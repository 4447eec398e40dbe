// The codes a download record carries, as the back end stores and sends
// them. `status` is the transfer's: "downloading" is never stored, the back
// end reports it for the task its manager is running; "cancelled" ends a
// transfer but never reaches a record, so it has no name here. A record
// with a code outside these spaces shows as none of them. `install_status`
// is the installation's, driven by the installer run after a completed
// transfer.
export const DOWNLOAD_STATUS = Object.freeze({ queued: 0, downloading: 1, paused: 2, completed: 3, failed: 5 })

export const INSTALL_STATUS = Object.freeze({ notInstalled: 0, installing: 1, installed: 2, failed: 3 })

// Waiting for its turn or moving: what the header's dot and the list's count show.
export const isActiveDownload = (entry) =>
  entry.status === DOWNLOAD_STATUS.queued || entry.status === DOWNLOAD_STATUS.downloading

// Not yet complete, failed transfers aside: such a row shows its bar and sizes.
export const isUnfinishedDownload = (entry) => isActiveDownload(entry) || entry.status === DOWNLOAD_STATUS.paused
