// Confirming the install-error dialog: "delete_record" drops the download
// row first and keeps the dialog open when that fails, so the user may try
// again; "retry" only closes it.
export async function confirmInstallError(error, deleteRecord) {
  if (error?.action === 'delete_record') await deleteRecord({ appId: error.app_id })
  return null
}
