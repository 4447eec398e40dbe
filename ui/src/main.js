import { createApp } from 'vue'

import App from './App.vue'
import router, { loadFrame } from './router.js'
import 'virtual:icon-font.css'
import './style.css'

// The frame's modules load while the application mounts, not after.
if (window.location.pathname !== '/setting') loadFrame()

// Mounted once the router has resolved the first route: mounted before, the
// card and its veil would render and paint alone, and the frame would wait
// behind that paint. A first route that fails to load mounts all the same.
const app = createApp(App).use(router)
const mount = () => app.mount('#app')
router.isReady().then(mount, mount)

// No browser context menu anywhere in the program.
window.addEventListener('contextmenu', (event) => event.preventDefault())
