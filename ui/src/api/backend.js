// One wrapper per command the interface calls, bearing the command's name.
// Each sends one argument object (empty when the command takes none) and
// returns the reply untouched; a rejection carries the back end's error text.
// Only `open_url` takes a plain URL text and sends it as {url}.
//
// Each wrapper names the argument keys its command expects (`argumentKeys`);
// a test checks them against the back end's command table.
import { invoke, listenEvent, onceEvent } from './invoke.js'

export { listenEvent, onceEvent }

const call = (name, keys = []) =>
  Object.assign((args = {}) => invoke(name, args), { commandName: name, argumentKeys: keys })

export const is_windows_7 = call('is_windows_7')
export const is_start = call('is_start')
export const dragging = call('dragging', ['name'])
export const minimize = call('minimize')
export const exit = call('exit')
export const setting_data = call('setting_data')
export const setting_show = call('setting_show')
export const setting_hide = call('setting_hide')
export const setting_choose_dir = call('setting_choose_dir')
export const setting_save = call('setting_save', ['downloadPath', 'speedLimit', 'speedLimitValue'])
export const version_data = call('version_data')
export const component_data = call('component_data', ['componentCode', 'size', 'page'])
export const category_data = call('category_data')
export const category_app_data = call('category_app_data', ['category', 'size', 'page'])
export const app_data = call('app_data', ['appId'])
export const app_data_get_cache = call('app_data_get_cache', ['appId'])
export const guest_data = call('guest_data', ['cateId', 'exclude', 'size', 'page'])
export const more_data = call('more_data', ['size', 'page'])
export const search_suggest_data = call('search_suggest_data', ['keyword', 'size', 'page'])
export const search_data = call('search_data', ['keyword', 'size', 'page'])
export const download_data = call('download_data')
export const download_start_smart = call('download_start_smart', ['appId', 'needLaunch'])
export const download_pause = call('download_pause', ['appId'])
export const download_resume = call('download_resume', ['appId'])
export const download_del = call('download_del', ['appId'])
export const download_del_all = call('download_del_all')
export const download_folder = call('download_folder')
export const download_install = call('download_install', ['appId'])
export const download_open = call('download_open', ['appId'])
export const open_installed_app = call('open_installed_app', ['appName'])
export const program_init = call('program_init')
export const update_init = call('update_init')
export const update_all = call('update_all')
export const uninstall = call('uninstall', ['name'])
export const open_url = Object.assign((url) => invoke('open_url', { url }), {
  commandName: 'open_url',
  argumentKeys: ['url'],
})
