// One wrapper per command the interface calls, bearing the command's name.
// Each sends one argument object (empty when the command takes none) and
// returns the reply untouched; a rejection carries the back end's error text.
// Only `open_url` takes a plain URL text and sends it as {url}.
import { invoke, listenEvent, onceEvent } from './invoke.js'

export { listenEvent, onceEvent }

const call = (name) => (args = {}) => invoke(name, args)

export const is_windows_7 = call('is_windows_7')
export const is_start = call('is_start')
export const dragging = call('dragging')
export const minimize = call('minimize')
export const exit = call('exit')
export const setting_data = call('setting_data')
export const setting_show = call('setting_show')
export const setting_hide = call('setting_hide')
export const setting_choose_dir = call('setting_choose_dir')
export const setting_save = call('setting_save')
export const version_data = call('version_data')
export const component_data = call('component_data')
export const category_data = call('category_data')
export const category_app_data = call('category_app_data')
export const app_data = call('app_data')
export const app_data_get_cache = call('app_data_get_cache')
export const guest_data = call('guest_data')
export const more_data = call('more_data')
export const search_suggest_data = call('search_suggest_data')
export const search_data = call('search_data')
export const download_data = call('download_data')
export const download_start_smart = call('download_start_smart')
export const download_pause = call('download_pause')
export const download_resume = call('download_resume')
export const download_del = call('download_del')
export const download_del_all = call('download_del_all')
export const download_folder = call('download_folder')
export const download_install = call('download_install')
export const download_open = call('download_open')
export const open_installed_app = call('open_installed_app')
export const program_init = call('program_init')
export const update_init = call('update_init')
export const update_all = call('update_all')
export const uninstall = call('uninstall')
export const open_url = (url) => invoke('open_url', { url })
