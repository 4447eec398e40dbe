import { app_data_get_cache } from '../api/backend.js'

// The catalogue name of an app, for opening the installed program by name.
export async function getAppName(appId) {
  const app = await app_data_get_cache({ appId })
  return app?.app_name
}
